// HTTP throughput: a large body from a loopback server, fetched with the
// launcher's loader (whole body in memory) and with its stream (read as it
// arrives), against the curl command-line tool on the same address in the
// same run. The figures are the ratios curl time / our time (1.0: as fast
// as curl; the target is at least 0.80 for both).
//
//   http_bench [megabytes=200] [repetitions=5] [only=loader|stream]
// (only: time one client alone, for profiling; no ratios then; --help: this)
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/CurlTransport.h"
#include "platform/desktop/UvLoop.h"
#include "platform/events/ErrorEvent.h"
#include "platform/events/ProgressEvent.h"
#include "platform/net/URLLoader.h"
#include "platform/net/URLStream.h"

extern char** environ;

using namespace vorn::platform;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Sorts its own copy, so the caller's times stay in run order. Five values give v[2], four give
// the mean of v[1] and v[2]; an empty vector has no median, so main() checks for that first.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The time runs from the spawn to the reaped exit, so curl's process start counts against it. The
// body goes to /dev/null, and a non-zero exit throws so that a failed transfer never enters the
// medians.
double timeCurlCli(const std::string& url) {
  std::vector<std::string> args = {"curl", "-s", "-o", "/dev/null", "--noproxy", "*", url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot run curl (apt-get install curl)");
  int status = 0;
  waitpid(pid, &status, 0);
  auto t1 = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
  return seconds(t0, t1);
}

// Both outcomes must stop the loop, or run() in the callers would keep waiting. The listeners hold
// references to the caller's loop and error string, which therefore have to outlive the dispatch;
// an empty error afterwards means COMPLETE came.
void endOn(EventDispatcher& d, desktop::UvLoop& loop, std::string& error) {
  d.addEventListener(Event::COMPLETE, [&loop](Event&) { loop.stop(); });
  for (const char* t : {ErrorEvent::IO_ERROR, ErrorEvent::SECURITY_ERROR})
    d.addTypedListener<ErrorEvent>(t, [&loop, &error](ErrorEvent& e) {
      error = e.text;
      loop.stop();
    });
}

double timeLoader(const std::string& url, std::size_t expected) {
  desktop::UvLoop loop;
  auto http = desktop::CurlTransport::installOn(loop);
  std::string error;
  // The clock starts once the loop and the transport exist, so their set-up is not part of the
  // time.
  auto t0 = Clock::now();
  URLLoader loader;
  loader.dataFormat = URLLoader::DataFormat::Binary;
  endOn(loader, loop, error);
  loader.load(URLRequest(url));
  loop.run();
  auto t1 = Clock::now();
  if (!error.empty()) throw std::runtime_error(error);
  if (loader.bytes().length() != expected) throw std::runtime_error("loader: wrong length");
  return seconds(t0, t1);
}

double timeStream(const std::string& url, std::size_t expected) {
  desktop::UvLoop loop;
  auto http = desktop::CurlTransport::installOn(loop);
  std::string error;
  std::size_t taken = 0;
  std::vector<std::uint8_t> buffer(1 << 20);
  auto t0 = Clock::now();
  URLStream stream;
  // The reader takes every byte as it arrives, the way the tar parser does.
  auto take = [&](Event&) {
    // Drains in pieces of at most 1 MiB until nothing is available: 2.5 MiB waiting takes three
    // reads. The buffer is allocated before the clock starts.
    while (std::size_t n = std::min(stream.bytesAvailable(), buffer.size())) {
      stream.readRaw(buffer.data(), n);
      taken += n;
    }
  };
  stream.addEventListener(ProgressEvent::PROGRESS, take, false, 1);
  // COMPLETE drains as well, so bytes still waiting at the end are counted before the length
  // check.
  stream.addEventListener(Event::COMPLETE, take, false, 1);
  endOn(stream, loop, error);
  stream.load(URLRequest(url));
  loop.run();
  auto t1 = Clock::now();
  if (!error.empty()) throw std::runtime_error(error);
  if (taken != expected) throw std::runtime_error("stream: wrong length");
  return seconds(t0, t1);
}

}  // namespace

const char* kUsage =
    "usage: http_bench [megabytes=200] [repetitions=5] [only=loader|stream]\n"
    "  Fetches a body of that size from a loopback server with the launcher's loader\n"
    "  and stream and with the curl command-line tool, interleaved, and prints the\n"
    "  median times and the ratios curl time / our time (target: both >= 0.80).\n"
    "  only: time one client alone, for profiling (no ratios).\n";

// A whole number from text, or nothing.
std::optional<long> wholeNumber(const char* text) {
  char* end = nullptr;
  // strtol() sets errno on overflow but does not clear it on success, so an old value would reject
  // a good number. The test below also refuses empty text, a trailing character as in "12x", and
  // negatives.
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < 0) return std::nullopt;
  return v;
}

int main(int argc, char** argv) {
  // Help is looked for in every position before anything is parsed, so it works even beside
  // invalid arguments.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf("%s", kUsage);
      return 0;
    }
  }
  std::optional<long> mbArg = argc > 1 ? wholeNumber(argv[1]) : std::optional<long>(200);
  std::optional<long> repsArg = argc > 2 ? wholeNumber(argv[2]) : std::optional<long>(5);
  std::string only = argc > 3 ? argv[3] : "";
  if (!mbArg || !repsArg || *repsArg < 1 || argc > 4 || (!only.empty() && only != "loader" && only != "stream")) {
    std::fprintf(stderr, "%s", kUsage);
    return 64;
  }
  std::size_t megabytes = static_cast<std::size_t>(*mbArg);
  int reps = static_cast<int>(*repsArg);
  // Megabytes here are units of 2^20: the default 200 gives 209,715,200 bytes. Zero is accepted
  // and served as an empty body.
  std::size_t size = megabytes << 20;
  // Must come before any client runs: the spawned curl inherits this environment, and a proxy
  // between client and loopback server would distort the times.
  for (const char* v : {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"}) ::unsetenv(v);
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<char> body(size);
  // The cast keeps bits 24 to 31 of the product, so neighbouring bytes differ: index 1 gives 0x9E,
  // index 2 gives 0x3C.
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 2654435761u) >> 24);

  httplib::Server server;
  server.Get("/body", [&](const httplib::Request&, httplib::Response& res) {
    // A provider of length 0 would send neither a length nor an end, and
    // both clients would wait for the connection to close.
    if (size == 0) {
      res.set_content("", "application/octet-stream");
      return;
    }
    res.set_content_provider(size, "application/octet-stream", [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
      // Hands over at most 4 MiB per call; httplib calls again with the next offset until the
      // whole size is sent, at least 50 calls for the default body. The body is captured by
      // reference and must outlive the server thread.
      return sink.write(body.data() + offset, std::min<std::size_t>(length, 4u << 20));
    });
  });
  // The system picks a free port, and binding before the thread starts means the number is known
  // here for the URL.
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread serverThread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/body";

  std::vector<double> curlTimes, loaderTimes, streamTimes;
  int rc = 0;
  try {
    if (!only.empty()) {
      for (int r = 0; r < reps; ++r)
        std::printf("%s %.3f s\n", only.c_str(), only == "loader" ? timeLoader(url, size) : timeStream(url, size));
      // Zero repetitions skip the warm-up and the comparison below; the time vectors stay empty,
      // which skips the summary too.
      reps = 0;
    }
    if (reps > 0) timeCurlCli(url);  // warm-up: page cache of the tool, server threads
    // The three clients take turns within a repetition, so a slow spell of the machine touches all
    // of them rather than one client's whole series.
    for (int r = 0; r < reps; ++r) {
      curlTimes.push_back(timeCurlCli(url));
      loaderTimes.push_back(timeLoader(url, size));
      streamTimes.push_back(timeStream(url, size));
      std::printf("rep %d: curl %.3f s  loader %.3f s  stream %.3f s\n", r + 1, curlTimes.back(), loaderTimes.back(),
                  streamTimes.back());
    }
    if (!curlTimes.empty()) {
      double c = median(curlTimes), l = median(loaderTimes), s = median(streamTimes);
      double mb = static_cast<double>(megabytes);
      std::printf("body %zu MB, %d repetitions, medians:\n", megabytes, reps);
      std::printf("  curl CLI  %.3f s  (%.0f MB/s)\n", c, mb / c);
      std::printf("  loader    %.3f s  (%.0f MB/s)  ratio %.2f\n", l, mb / l, c / l);
      std::printf("  stream    %.3f s  (%.0f MB/s)  ratio %.2f\n", s, mb / s, c / s);
      if (megabytes == 0) {
        // Every client ended; the times are only the requests'.
        std::printf("an empty body: no ratios\n");
      } else {
        // A curl median of 0.40 s against 0.50 s for the loader is a ratio of 0.80 and just
        // passes. A missed target is only printed; the exit code stays 0.
        bool met = c / l >= 0.8 && c / s >= 0.8;
        std::printf("target: both ratios >= 0.80: %s\n", met ? "met" : "NOT met");
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "http_bench: %s\n", e.what());
    rc = 1;
  }
  // Reached after a caught error too: the thread has to be joined before its destructor runs, or
  // the program would terminate, and join() returns only once the server has stopped listening.
  server.stop();
  serverThread.join();
  return rc;
}
