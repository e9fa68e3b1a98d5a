/*
 * Gives tests their own surroundings and a few file and shell helpers. LoopTest quiets the console
 * and turns uncaught exceptions into text, and StoreTest adds a local store inside its own
 * temporary folder. On destruction stderr output is switched on again and open stores are closed,
 * so neither carries over into the next test.
 */
#include "support/TestSupport.h"

#include <chrono>
#include <thread>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/log/DebugConsole.h"
#include "platform/store/LocalStore.h"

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

std::size_t ConsoleCapture::count(const std::string& text) const {
  std::size_t n = 0;
  for (const auto& l : lines_)
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("vorn-test-" + std::to_string(rd()) + std::to_string(rd()));
    // False means the folder already existed, so a new name is drawn and no two tests share one.
    if (std::filesystem::create_directories(path_)) break;
  }
}

TempDir::~TempDir() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

LoopTest::LoopTest() {
  if (!std::getenv("VORN_TEST_VERBOSE")) platform::DebugConsole::setStderrEnabled(false);
  loop.setUncaughtErrorHook([this](std::exception_ptr e) { uncaught.push_back(platform::Loop::describe(e)); });
}

LoopTest::~LoopTest() { platform::DebugConsole::setStderrEnabled(true); }

StoreTest::StoreTest() {
  platform::LocalStore::closeAll();
  platform::LocalStore::setDirectory(dir.path() / "store");
}

// Runs before the member dir is destroyed, so the stores are closed while their folder still
// exists.
StoreTest::~StoreTest() { platform::LocalStore::closeAll(); }

ShellOutcome runShell(const std::string& command) {
  ShellOutcome r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string shellQuote(const std::string& s) {
  std::string q = "'";
  // A quote inside the text closes the string, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void waitUntilQuiet(const std::filesystem::path& p) {
  std::error_code ec;
  auto size = std::filesystem::file_size(p, ec);
  for (int quiet = 0, i = 0; quiet < 3 && i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto now = std::filesystem::file_size(p, ec);
    // A change of size starts the count again. A missing file gives the same error size each
    // round, so the wait then ends after three rounds.
    quiet = now == size ? quiet + 1 : 0;
    size = now;
  }
}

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
