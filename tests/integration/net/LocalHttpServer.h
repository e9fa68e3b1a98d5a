#pragma once
// A real HTTP server on 127.0.0.1 (an ephemeral port) in a thread of the
// test, for the desktop HTTP backend. Routes are added on server() before
// start(); what the handlers see is theirs to record (they run on the
// server's threads, so records go through the mutex).

#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace vorn::test {

class LocalHttpServer {
 public:
  LocalHttpServer() {
    // The server library writes without MSG_NOSIGNAL; a client that hangs
    // up must not kill the test process.
    ::signal(SIGPIPE, SIG_IGN);
    server_.set_keep_alive_timeout(1);
  }
  ~LocalHttpServer() { stop(); }

  httplib::Server& server() { return server_; }

  void start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a test port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  void stop() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::mutex mutex;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// The bytes a large test body is made of: cheap to make at any offset, and
// not periodic in any way a wrong reassembly could hide.
inline std::uint8_t patternByte(std::uint64_t i) {
  std::uint64_t x = i * 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint8_t>((x >> 29) ^ (i >> 13));
}

struct Fnv1a {
  std::uint64_t h = 1469598103934665603ull;
  void add(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
};

}  // namespace vorn::test
