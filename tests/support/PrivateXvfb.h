#pragma once
// An X server of the test's own (Xvfb) on a display number nobody uses, for
// tests of the SDL window. Header-only so every test binary can use it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vorn::test {

inline std::string findXvfb() {
  for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (access(p, X_OK) == 0) return p;
  return {};
}

// A display name no server answers to: far above the numbers the servers
// of the tests take (the lowest free ones), so none appears there while a
// test uses it.
inline std::string unreachableDisplay() {
  for (int n = 600; n < 700; ++n)
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
  return ":699";
}

class PrivateXvfb {
 public:
  // screen: WIDTHxHEIGHTxDEPTH of the server's one screen.
  bool start(const std::string& binary, const std::string& screen = "1280x800x24") {
    // The server picks a free display itself and names it on a pipe: a
    // number chosen here could be taken by a parallel test between the
    // check and the start, and two tests would share one server.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {binary, "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // The write end must survive the exec: a copy without close-on-exec.
    posix_spawn_file_actions_adddup2(&fa, fds[1], fds[1]);
    int rc = posix_spawn(&pid_, binary.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      pid_ = -1;
      return false;
    }
    std::string number;
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) <= 0) break;  // ended without a display
      if (c == '\n')
        done = true;
      else if (c >= '0' && c <= '9' && number.size() < 8)
        number += c;
    }
    close(fds[0]);
    if (!done || number.empty()) {
      stop();
      return false;
    }
    display_ = ":" + number;
    return true;
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  ~PrivateXvfb() { stop(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace vorn::test
