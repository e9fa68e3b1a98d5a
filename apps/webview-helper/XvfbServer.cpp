/*
 * Runs Xvfb as a child process and learns from it which display it took. start() forks, and the
 * parent reads the display number from a pipe until a newline, the deadline or end of file. pid_
 * ties start() to stop(): above zero means a child still to be reaped. A second start() overwrites
 * pid_, so stop() has to come first.
 */
#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace vorn::webview {

std::string XvfbServer::find() {
  for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (access(p, X_OK) == 0) return p;
  return {};
}

bool XvfbServer::start(const std::string& binary, int timeoutMs, std::string* why) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *why = "no pipe for Xvfb";
    return false;
  }
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    close(fds[0]);
    close(fds[1]);
    *why = "cannot fork for Xvfb";
    return false;
  }
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after prctl(); one that died just after
    // fork() shows up here as a changed parent pid.
    if (getppid() != parent) _exit(127);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    // The write end must survive exec; -displayfd names it.
    int w = dup(fds[1]);
    std::string fd = std::to_string(w);
    // Big enough for any viewport of a desktop stage.
    std::vector<std::string> args = {binary, "-displayfd", fd, "-nolisten", "tcp", "-screen", "0", "3840x2160x24"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // With the parent's write end closed, read() returns 0 as soon as the child is gone, instead of
  // the wait running to the deadline.
  close(fds[1]);
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool done = false;
  while (!done) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;  // Xvfb ended without a display
    if (c == '\n')
      done = true;
    else if (c >= '0' && c <= '9' && number.size() < 8)
      number += c;
  }
  close(fds[0]);
  if (!done || number.empty()) {
    stop();
    *why = "Xvfb did not start";
    return false;
  }
  display_ = ":" + number;
  return true;
}

void XvfbServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // 200 rounds of 10 ms give Xvfb about two seconds to leave on SIGTERM before SIGKILL.
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace vorn::webview
