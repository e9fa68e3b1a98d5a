/*
 * Sends log texts to the debug console and, once one is set, to a panel owned here.
 * initWithPanel() accepts a panel once, until resetForTesting(). Before that addTexts() still
 * reaches the console, while addStackTexts() and toTop() do nothing.
 */
#include "core/Tracer.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/log/DebugConsole.h"
#include "platform/log/LogText.h"
#include "platform/log/StackTrace.h"

namespace vorn::core {

namespace {
// The static inside the function is built at first use, so logging during static initialization
// finds it ready.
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
    // The console escapes what it writes; the panel is a log line too.
    platform::DebugConsole::write(t);
    if (p) panelLine += platform::escapeLogText(t) + " ";
  }
  // The panel gets one line for the whole call, while the console got a write for each text.
  if (p) p->append(panelLine + "\n");
}

void Tracer::addStackTexts(const std::vector<std::string>& texts) {
  if (!g_inited) return;
  std::string stack;
  try {
    throw std::runtime_error("getSack");
  } catch (const std::runtime_error& e) {
    // The exception supplies just the message; the frames come from platform::callerFrames().
    stack = stackText(e.what());
  }
  // Joined first, so the texts make one console write instead of several.
  addTexts({joinComma(texts)});
  // The stack is our own text of several lines, and stays so.
  platform::DebugConsole::writeOwnLines(stack);
  if (auto& p = panel()) p->append(stack + " \n");
}

void Tracer::toTop() {
  if (!g_inited) return;
  if (auto& p = panel()) p->toTop();
}

bool Tracer::inited() { return g_inited; }

void Tracer::initWithPanel(std::unique_ptr<TracerPanel> p) {
  if (g_inited) return;
  // Set before toTop(), which returns early while the flag is false.
  g_inited = true;
  panel() = std::move(p);
  toTop();
}

std::string Tracer::stackText(const std::string& message) {
  const auto frames = platform::callerFrames();
  if (frames.empty()) return "null";
  std::string out = "Error: " + message;
  for (const auto& name : frames) out += "\n\tat " + name;
  return out;
}

void Tracer::resetForTesting() {
  panel().reset();
  g_inited = false;
}

}  // namespace vorn::core
