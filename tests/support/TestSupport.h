#pragma once
// Shared helpers for tests: a manual loop per test, captured console lines,
// temporary folders that clean up after themselves.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/ManualLoop.h"

namespace vorn::test {

// Collects every debug-console line written while it lives.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(const std::string& text) const;
  // Lines that hold the text.
  std::size_t count(const std::string& text) const;
  void clear() { lines_.clear(); }

 private:
  std::uint64_t sink_;
  std::vector<std::string> lines_;
};

// A folder below the system's temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// A test with a manual loop installed and console lines captured (and kept
// off stderr unless VORN_TEST_VERBOSE is set).
class LoopTest : public ::testing::Test {
 protected:
  LoopTest();
  ~LoopTest() override;
  platform::testing::ManualLoop loop;
  ConsoleCapture console;
  std::vector<std::string> uncaught;  // what reached the uncaught-error hook
};

// A loop and the local store in a folder of the test's own ("store" below
// dir), with no store left open before the test or after it.
class StoreTest : public LoopTest {
 protected:
  StoreTest();
  ~StoreTest() override;
  TempDir dir;
};

// A shell command's exit status (-1 when it did not exit normally) and what
// it wrote to standard output.
struct ShellOutcome {
  int status = -1;
  std::string out;
};
ShellOutcome runShell(const std::string& command);
// s in single quotes, safe as one word of a shell command.
std::string shellQuote(const std::string& s);

std::string readFile(const std::filesystem::path& p);
// Waits (at most a second) until a file another process appends to has not
// grown for 30 ms: a server that logs a request once its answer is out can
// write the line just after its client has read the whole answer.
void waitUntilQuiet(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::string& content);

}  // namespace vorn::test
