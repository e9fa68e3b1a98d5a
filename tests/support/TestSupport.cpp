#include "support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/log/DebugConsole.h"

namespace vorn::test {

ConsoleCapture::ConsoleCapture() {
  sink_ = platform::DebugConsole::addSink([this](std::string_view line) { lines_.emplace_back(line); });
}

ConsoleCapture::~ConsoleCapture() { platform::DebugConsole::removeSink(sink_); }

bool ConsoleCapture::contains(const std::string& text) const {
  for (const auto& l : lines_)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("vorn-test-" + std::to_string(rd()) + std::to_string(rd()));
    if (std::filesystem::create_directories(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

LoopTest::LoopTest() {
  if (!std::getenv("VORN_TEST_VERBOSE")) platform::DebugConsole::setStderrEnabled(false);
  loop.setUncaughtErrorHook([this](std::exception_ptr e) { uncaught.push_back(platform::Loop::describe(e)); });
}

LoopTest::~LoopTest() { platform::DebugConsole::setStderrEnabled(true); }

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::filesystem::path& p, const std::string& content) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

}  // namespace vorn::test
