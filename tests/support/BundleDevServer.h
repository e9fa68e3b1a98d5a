#pragma once
// vornzone-devserver as a child process on 127.0.0.1 (any free port), for
// tests that talk to the stand-in game server: started on a content folder
// with optional --fault values and a request log, stopped on destruction.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace vorn::test {

class BundleDevServer {
 public:
  // extraArgs go to the server as they are (--accounts FILE...).
  BundleDevServer(const std::string& contentDir, const std::vector<std::string>& faults, const std::string& workDir,
                  const std::vector<std::string>& extraArgs = {})
      : stderrPath_(workDir + "/devserver.err"), requestLog_(workDir + "/requests.log") {
    std::filesystem::create_directories(workDir);
    std::vector<std::string> args = {std::string(VORN_BIN_DIR) + "/vornzone-devserver", "--content", contentDir,
                                     "--request-log", requestLog_};
    for (const auto& f : faults) args.insert(args.end(), {"--fault", f});
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    int err = ::open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot start " + args[0]);
    if (pid_ == 0) {
      // A test process that dies takes its server with it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      dup2(out[1], 1);
      dup2(err, 2);
      close(out[0]);
      execve(argv[0], argv.data(), environ);
      _exit(127);
    }
    close(err);
    close(out[1]);
    // "listening on http://HOST:PORT" once the socket is bound.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    auto at = line.find("http://");
    if (at == std::string::npos) {
      stop();
      throw std::runtime_error("vornzone-devserver did not start: " + line + " " + errors());
    }
    origin_ = line.substr(at);
  }
  ~BundleDevServer() { stop(); }
  BundleDevServer(const BundleDevServer&) = delete;
  BundleDevServer& operator=(const BundleDevServer&) = delete;

  // "http://127.0.0.1:PORT", the domain of the stand-in game.
  const std::string& origin() const { return origin_; }
  std::string bundleUrl() const { return origin_ + "/bundle"; }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int st = 0;
      waitpid(pid_, &st, 0);
      pid_ = -1;
    }
  }

  std::string errors() const {
    std::ifstream in(stderrPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The request log, one JSON object per request.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(requestLog_);
    for (std::string l; std::getline(in, l);)
      if (!l.empty()) out.push_back(nlohmann::json::parse(l));
    return out;
  }
  // The log line of a request is written once its response has gone out,
  // which can be just after the client has read the end of it.
  bool waitForRequests(std::size_t n, int ms = 3000) const {
    for (int i = 0; i < ms / 10; ++i) {
      if (requests().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return requests().size() >= n;
  }

  // The "file" fields of every bundle request, in order.
  std::vector<std::vector<std::string>> bundleRequests() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : requests()) {
      if (r.value("path", "") != "/bundle") continue;
      std::vector<std::string> names;
      if (r["form"].contains("file"))
        for (const auto& n : r["form"]["file"]) names.push_back(n.get<std::string>());
      out.push_back(std::move(names));
    }
    return out;
  }

 private:
  pid_t pid_ = -1;
  std::string origin_;
  std::string stderrPath_;
  std::string requestLog_;
};

}  // namespace vorn::test
