// POST /bundle: a ustar archive of the logical names asked for ("file"
// fields, in request order), built and sent while it streams, with the
// server's fault modes applied (see BundleFaults.h). Names that no resource
// map lists, whose stored file is missing, whose stored name is unsafe or
// that do not fit the 100-byte name field are left out with a line on stderr.
#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../BundleArchive.h"
#include "../BundleFaults.h"
#include "../DevServer.h"
#include "../ResourceMapIndex.h"

namespace vorn::devserver {
namespace {

using Clock = std::chrono::steady_clock;

void logLine(const std::string& line) { std::fprintf(stderr, "vornzone-devserver: %s\n", line.c_str()); }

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
void resetConnection(const httplib::Request& req) {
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
void endByClose(const httplib::Request& req) {
  int fd = connectionFd(req);
  if (fd < 0) {
    logLine("bundle: the connection was not found; the cut body ends when the server drops it");
    return;
  }
  shutdown(fd, SHUT_WR);
}

struct Sending {
  std::unique_ptr<BodySource> body;
  BundleFaults faults;
  httplib::Request req;  // the addresses, for the faults that need the socket
  std::vector<char> buffer;
  std::uint64_t sent = 0;
  Clock::time_point start = Clock::now();
  bool finished = false;

  std::size_t pieceSize() const {
    std::size_t piece = buffer.size();
    if (faults.dripBytesPerSecond) piece = std::clamp<std::uint64_t>(faults.dripBytesPerSecond / 20, 1, piece);
    if (faults.end != BundleFaults::End::Complete)
      piece = static_cast<std::size_t>(std::min<std::uint64_t>(piece, faults.endAfter - sent));
    return piece;
  }

  // One piece per call, so nothing beyond one buffer is held. Returns false
  // to make cpp-httplib drop the connection.
  bool provide(httplib::DataSink& sink) {
    if (finished) return true;
    if (faults.end != BundleFaults::End::Complete && sent >= faults.endAfter) {
      switch (faults.end) {
        case BundleFaults::End::Cut:
          finished = true;
          sink.done();
          endByClose(req);
          return true;
        case BundleFaults::End::Stall:
          stallUntilClientLeaves(req, sink);
          return false;
        case BundleFaults::End::Reset:
          resetConnection(req);
          return false;
        case BundleFaults::End::Complete:
          break;
      }
    }
    std::size_t n = body->read(buffer.data(), pieceSize());
    if (n == 0) {
      finished = true;
      sink.done();
      return true;
    }
    if (!sink.write(buffer.data(), n)) return false;
    sent += n;
    if (faults.dripBytesPerSecond) {
      auto due = start + std::chrono::microseconds(sent * 1000000 / faults.dripBytesPerSecond);
      std::this_thread::sleep_until(due);
    }
    return true;
  }
};

std::vector<BundleArchive::Entry> chooseEntries(ResourceMapIndex& index, const FormFields& fields) {
  auto view = index.view(logLine);
  if (view.empty()) logLine("bundle: no resource map found in the content folder");
  std::vector<BundleArchive::Entry> entries;
  for (const auto& [key, name] : fields) {
    if (key != "file") continue;
    if (name.empty() || name.size() > BundleArchive::NAME_FIELD || name.find('\0') != std::string::npos) {
      logLine("bundle: skipped '" + name.substr(0, 200) + "': the name does not fit a tar name field");
      continue;
    }
    auto found = view.find(name);
    if (!found.file) {
      logLine("bundle: skipped " + name + ": " + found.why);
      continue;
    }
    entries.push_back({name, *found.file});
  }
  return entries;
}

void installBundleRoute(httplib::Server& server, const DevServerConfig& cfg) {
  // Checked at start-up (checkFaults), before this runs.
  const BundleFaults faults = BundleFaults::parse(cfg.faults);
  if (!cfg.faults.empty()) logLine("bundle faults: " + faults.describe());
  auto index = std::make_shared<ResourceMapIndex>(cfg.contentDir);
  server.Post("/bundle", [faults, index](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& reader) {
    bool tooLarge = false;
    FormFields fields = readFormBody(req, reader, &tooLarge);
    if (tooLarge) {
      res.status = 413;
      res.set_content("bundle request too large\n", "text/plain");
      return;
    }
    if (faults.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.delayMs));
    if (faults.status) {
      res.status = faults.status;
      res.set_content("fault: status " + std::to_string(faults.status) + "\n", "text/plain");
      return;
    }
    auto s = std::make_shared<Sending>();
    s->faults = faults;
    s->req.remote_addr = req.remote_addr;
    s->req.remote_port = req.remote_port;
    s->req.local_port = req.local_port;
    s->buffer.resize(128 * 1024);
    if (faults.garbage)
      s->body = std::make_unique<GarbageBody>();
    else
      s->body = std::make_unique<BundleArchive>(chooseEntries(*index, fields), logLine);
    auto provider = [s](std::size_t, httplib::DataSink& sink) { return s->provide(sink); };
    // A cut ends the body by closing the connection, which
    // only a body without length or chunking may do.
    if (faults.end == BundleFaults::End::Cut) {
      res.set_header("Connection", "close");
      res.set_content_provider("application/x-tar", provider);
    }
    else {
      res.set_chunked_content_provider("application/x-tar", provider);
    }
  });
}

RouteRegistrar reg({"bundle", 10, installBundleRoute});
FaultModesRegistrar faults({{{"delay", "MS", "POST /bundle: wait MS milliseconds before the answer starts"},
                             {"drip", "BYTES_PER_SECOND", "POST /bundle: send the archive at about that rate"},
                             {"cut", "N", "POST /bundle: send N bytes, then close the connection"},
                             {"stall", "N", "POST /bundle: send N bytes, then nothing, the connection open"},
                             {"reset", "N", "POST /bundle: send N bytes, then reset the connection"},
                             {"garbage", "", "POST /bundle: answer with an HTML page instead of an archive"},
                             {"status", "CODE", "POST /bundle: answer with that HTTP status"}},
                            [](const std::vector<std::string>& values) { BundleFaults::parse(values); }});

}  // namespace
}  // namespace vorn::devserver
