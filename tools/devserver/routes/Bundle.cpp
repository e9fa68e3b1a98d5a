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
#include "../Connection.h"
#include "../DevServer.h"
#include "../ResourceMapIndex.h"

namespace vorn::devserver {
namespace {

using Clock = std::chrono::steady_clock;

void logLine(const std::string& line) { std::fprintf(stderr, "vornzone-devserver: %s\n", line.c_str()); }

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
          endByClose(req, logLine);
          return true;
        case BundleFaults::End::Stall:
          stallUntilClientLeaves(req, sink);
          return false;
        case BundleFaults::End::Reset:
          resetConnection(req, logLine);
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
