#pragma once
// The helper's end of the socket to the launcher: commands in, events out,
// one JSON line each (WebViewProtocol). Lines are read on the GLib main
// loop; the launcher closing its end ends the helper.

#include <functional>
#include <string>

#include "platform/desktop/LineReader.h"
#include "platform/desktop/WebViewProtocol.h"

namespace vorn::webview {

using Protocol = platform::desktop::WebViewProtocol;

class Channel {
 public:
  Channel(int fd, std::function<void(const Protocol::Command&)> onCommand, std::function<void()> onClosed);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  void send(const Protocol::HelperEvent& event);

 private:
  bool readable();
  int fd_;
  unsigned watch_ = 0;
  platform::desktop::LineReader reader_{Protocol::MAX_LINE};
  std::function<void(const Protocol::Command&)> onCommand_;
  std::function<void()> onClosed_;
  bool closed_ = false;
};

}  // namespace vorn::webview
