/*
 * Starts a server as a child process, gives tests its address and its request log, and runs the
 * packing tool through the shell. The constructor blocks until the child prints a line or closes
 * its output, and takes the origin from that line. The child gets the log's path, and the log
 * methods wait for the file to go quiet before they read or truncate it. The destructor terminates
 * the child and waits for it.
 */
#pragma once
// vornzone-devserver as a child process over a content folder, with its
// request log; and vornpack run as a tool, for tests that need real content
// behind a real server.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

// POSIX leaves this declaration to the program; it hands the test's environment to the child.
extern char** environ;

namespace vorn::test {

class DevServerProcess {
 public:
  DevServerProcess(const std::filesystem::path& content, const std::filesystem::path& requestLog)
      : log_(requestLog) {
    const std::string binary = std::string(VORN_BIN_DIR) + "/vornzone-devserver";
    std::vector<std::string> args = {binary, "--content", content.string(), "--request-log", requestLog.string()};
    std::vector<char*> argv;
    // These pointers refer into args, which must stay unchanged until the spawn; the null after
    // them ends the array.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end. The parent closes its own copy
    // after the spawn, or the read loop would never see end of file if the child exited without
    // printing a line.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
      // A failed spawn leaves the pid unspecified; -1 keeps the destructor from signalling an
      // unrelated process.
      pid_ = -1;
      ::close(out[0]);
      return;
    }
    // "listening on http://127.0.0.1:PORT"
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const auto at = line.find("http://");
    if (at != std::string::npos) origin_ = line.substr(at);
  }
  ~DevServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0 && !origin_.empty(); }
  const std::string& origin() const { return origin_; }  // http://127.0.0.1:PORT

  // Every request served so far: {"method", "path", "query", "form", "status"}.
  std::vector<nlohmann::json> requests() const {
    test::waitUntilQuiet(log_);
    std::vector<nlohmann::json> out;
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);)
      if (!l.empty()) out.push_back(nlohmann::json::parse(l));
    return out;
  }
  // "GET /vorn/rewriterMobile.js?time=..." lines, for readable failures.
  std::vector<std::string> requestLines() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) {
      // Method, path and query must be strings in each record, as get throws on another type.
      std::string q = r["query"].get<std::string>();
      out.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>() + (q.empty() ? "" : "?" + q));
    }
    return out;
  }
  void clearLog() const {
    test::waitUntilQuiet(log_);
    std::ofstream(log_, std::ios::trunc);
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  std::string origin_;
};

// Runs vornpack; returns its exit status and puts its output in *out.
inline int runVornpack(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::string command = "'" + std::string(VORN_BIN_DIR) + "/vornpack'";
  for (const auto& a : args) {
    command += " '";
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and reopens: it's becomes 'it'\''s'.
    for (char ch : a) command += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    command += "'";
  }
  command += " 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  // Reads to end of file before pclose, so a tool with much output cannot block on a full pipe.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  const int st = ::pclose(p);
  if (out) *out = text;
  // -1 stands for a command that did not exit normally, and for a failed popen, which leaves *out
  // untouched.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace vorn::test
