#include "Connection.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace vorn::devserver {

using Clock = std::chrono::steady_clock;

namespace {
std::string peerAddress(const sockaddr_storage& ss, int* port) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    *port = ntohs(a->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
    inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    *port = ntohs(a->sin6_port);
  }
  return buf;
}

}  // namespace

// The descriptor of the request's connection. cpp-httplib does not hand it to
// a content provider, and the stall and reset faults need it (to notice the
// client leaving, and to close with a reset); the connection is the socket
// whose two ends are the request's local and remote address.
int connectionFd(const httplib::Request& req) {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  int found = -1;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    if (!end || *end || fd < 0 || fd == dirfd(d)) continue;
    struct stat st {};
    if (fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    int localPort = -1, peerPort = -1;
    peerAddress(local, &localPort);
    std::string peerAddr = peerAddress(peer, &peerPort);
    if (localPort == req.local_port && peerPort == req.remote_port && peerAddr == req.remote_addr) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(d);
  return found;
}

// Holds the connection without sending until the client closes it (or ten
// minutes pass, so a forgotten client does not hold a worker for ever).
void stallUntilClientLeaves(const httplib::Request& req, httplib::DataSink& sink) {
  int fd = connectionFd(req);
  auto until = Clock::now() + std::chrono::minutes(10);
  while (Clock::now() < until) {
    if (fd >= 0) {
      pollfd p{fd, POLLRDHUP, 0};
      if (poll(&p, 1, 200) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) return;
    } else {
      if (!sink.is_writable()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
}

// Aborts the connection with a reset (RST). cpp-httplib shuts a socket down
// before closing it, which would send an orderly end first, so the reset is
// sent here, without closing the descriptor that the library still owns:
// connecting a TCP socket to AF_UNSPEC disconnects it by a reset. The bytes
// already written are let out first, since a reset drops what is queued.
void resetConnection(const httplib::Request& req, void (*logLine)(const std::string&)) {
  int fd = connectionFd(req);
  if (fd < 0) {
    logLine("bundle: the connection was not found; it is closed, not reset");
    return;
  }
  auto until = Clock::now() + std::chrono::seconds(2);
  for (int queued = 1; Clock::now() < until;) {
    if (ioctl(fd, SIOCOUTQ, &queued) != 0 || queued == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  sockaddr unspec{};
  unspec.sa_family = AF_UNSPEC;
  connect(fd, &unspec, sizeof unspec);
}

// Ends a body without length by closing our side of the connection: that is
// how such a body ends, and cpp-httplib would keep the connection open for
// another request instead.
void endByClose(const httplib::Request& req, void (*logLine)(const std::string&)) {
  int fd = connectionFd(req);
  if (fd < 0) {
    logLine("bundle: the connection was not found; the cut body ends when the server drops it");
    return;
  }
  shutdown(fd, SHUT_WR);
}

httplib::Request connectionOf(const httplib::Request& req) {
  httplib::Request addresses;
  addresses.remote_addr = req.remote_addr;
  addresses.remote_port = req.remote_port;
  addresses.local_port = req.local_port;
  return addresses;
}

}  // namespace vorn::devserver
