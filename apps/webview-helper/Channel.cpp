/*
 * Reads the socket from a GLib watch, splits the bytes into lines and hands each command that
 * parses to onCommand_; a bad one is logged and skipped. Events go out through send(), which loops
 * until the whole line is written. Both directions share closed_, and once it is set send() drops
 * events.
 */
#include "Channel.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vorn::webview {

Channel::Channel(int fd, std::function<void(const Protocol::Command&)> onCommand, std::function<void()> onClosed)
    : fd_(fd), onCommand_(std::move(onCommand)), onClosed_(std::move(onClosed)) {
  watch_ = g_unix_fd_add(
      fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](int, GIOCondition, gpointer self) -> gboolean { return static_cast<Channel*>(self)->readable(); }, this);
}

Channel::~Channel() {
  if (watch_) g_source_remove(watch_);
  close(fd_);
}

bool Channel::readable() {
  char buf[16384];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {
    // Returning false makes GLib remove the watch, so the id is cleared to keep the destructor
    // from removing it again.
    watch_ = 0;
    // A failed send() may already have reported the close.
    if (!closed_) {
      closed_ = true;
      onClosed_();
    }
    return false;
  }
  reader_.push(buf, static_cast<std::size_t>(n));
  std::string line;
  while (reader_.next(line)) {
    std::string why;
    if (auto command = Protocol::parseCommand(line, &why))
      onCommand_(*command);
    else
      std::fprintf(stderr, "vornzone-webview: refused a command: %s\n", why.c_str());
  }
  if (reader_.overflowed()) {
    std::fprintf(stderr, "vornzone-webview: the launcher sent an overlong line\n");
    watch_ = 0;
    closed_ = true;
    onClosed_();
    return false;
  }
  return true;
}

void Channel::send(const Protocol::HelperEvent& event) {
  if (closed_) return;
  std::string line = Protocol::encode(event);
  std::size_t off = 0;
  while (off < line.size()) {
    // One call may take part of a line: if 60 of 100 bytes go, off becomes 60 and the next pass
    // sends 40.
    ssize_t n = ::send(fd_, line.data() + off, line.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The launcher is gone; so is the reason to run.
      closed_ = true;
      onClosed_();
      return;
    }
    off += static_cast<std::size_t>(n);
  }
}

}  // namespace vorn::webview
