#pragma once
// The helper's own X server for headless runs: Xvfb on a display number it
// picks itself (-displayfd), no TCP, ended with the helper (and by the
// kernel should the helper die first).

#include <sys/types.h>

#include <string>

namespace vorn::webview {

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts the server and waits (at most timeoutMs) for its display name
  // (":N"). False with the reason in *why when it does not come up.
  bool start(const std::string& binary, int timeoutMs, std::string* why);
  void stop();
  const std::string& display() const { return display_; }

  // /usr/bin/Xvfb or /usr/local/bin/Xvfb; empty when neither is there.
  static std::string find();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace vorn::webview
