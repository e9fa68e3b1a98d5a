/*
 * Writes trace texts to the debug console and, once a panel is installed, to that panel too. The
 * panel and the g_inited flag are process-wide; the first init wins until resetForTesting().
 * addTexts() works before init, with the console alone, while addStackTexts() and toTop() then do
 * nothing.
 */
#include "shell/Tracer.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/log/DebugConsole.h"
#include "shell/TracerPanelView.h"

namespace vorn::shell {

namespace {
std::unique_ptr<TracerPanel>& panel() {
  static std::unique_ptr<TracerPanel> p;
  return p;
}
bool g_inited = false;

std::string joinComma(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ",";
    out += texts[i];
  }
  return out;
}
}  // namespace

void Tracer::addTexts(const std::vector<std::string>& texts) {
  auto& p = panel();
  std::string panelLine;
  for (const auto& t : texts) {
    // The console gets one write per text, the panel one line for the whole call: "a" and "b"
    // arrive there as "a b " and a line break.
    platform::DebugConsole::write(t);
    if (p) panelLine += t + " ";
  }
  if (p) p->append(panelLine + "\n");
}

void Tracer::addStackTexts(const std::vector<std::string>& texts) {
  if (!g_inited) return;
  std::string stack;
  try {
    throw std::runtime_error("getSack");
  } catch (const std::runtime_error& e) {
    stack = stackText(e.what());
  }
  addTexts({joinComma(texts)});
  addTexts({stack});
}

void Tracer::toTop() {
  if (!g_inited) return;
  if (auto& p = panel()) p->toTop();
}

bool Tracer::inited() { return g_inited; }

void Tracer::initWithPanel(std::unique_ptr<TracerPanel> p) {
  if (g_inited) return;
  // Set before toTop(), which returns early without it. A null panel still counts as initialised
  // and leaves console output only.
  g_inited = true;
  panel() = std::move(p);
  toTop();
}

void Tracer::init(std::shared_ptr<platform::DisplayObjectContainer> container) {
  if (g_inited || !container) return;
  initWithPanel(TracerPanelView::create(std::move(container)));
}

std::string Tracer::stackText(const std::string& message) {
  void* frames[64];
  int n = backtrace(frames, 64);
  // A single frame is this function itself, so there is no caller to list.
  if (n <= 1) return "null";
  std::string out = "Error: " + message;
  // Skip this function's own frame.
  for (int i = 1; i < n; ++i) {
    Dl_info info{};
    std::string name;
    if (dladdr(frames[i], &info) && info.dli_sname) {
      int status = 0;
      char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
      name = status == 0 && demangled ? demangled : info.dli_sname;
      // __cxa_demangle allocates its result with malloc; on failure it is null, which free
      // accepts.
      std::free(demangled);
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%p", frames[i]);
      name = buf;
    }
    out += "\n\tat " + name;
  }
  return out;
}

void Tracer::resetForTesting() {
  panel().reset();
  g_inited = false;
}

}  // namespace vorn::shell
