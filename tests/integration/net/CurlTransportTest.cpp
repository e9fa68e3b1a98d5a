/*
 * Runs URLLoader and URLStream over CurlTransport on a real UvLoop, against an HTTP server inside
 * the test process and, for TLS, an openssl child process. A test attaches a NetRecorder and a
 * listener that stops the loop, starts the load, and calls run(), which returns when the loop is
 * stopped or a reaper timer gives up. The order of notices is then compared as one line of words.
 * Route handlers run on the server's threads, so what they record is shared under srv.mutex or in
 * an atomic. Large bodies follow a byte pattern computed from the position, so both sides can work
 * them out independently.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LocalHttpServer.h"
#include "platform/desktop/CurlTransport.h"
#include "platform/desktop/UvLoop.h"
#include "platform/log/DebugConsole.h"
#include "platform/net/URLLoader.h"
#include "platform/net/URLStream.h"
#include "platform/values/ByteArray.h"
#include "platform/values/Url.h"
#include "support/NetRecorder.h"
#include "support/TestSupport.h"

// POSIX leaves the declaration of environ to the program; posix_spawnp below hands it to the
// child.
extern char** environ;

using namespace vorn::platform;
using vorn::platform::desktop::CurlTransport;
using vorn::platform::desktop::UvLoop;
using vorn::test::Fnv1a;
using vorn::test::LocalHttpServer;
using vorn::test::NetRecorder;
using vorn::test::patternByte;
using Lines = std::vector<std::string>;

namespace {

// A port nothing listens on (bound, read, released).
int freePort() {
  // Binding with sin_port left at 0 makes the kernel choose a free port, which getsockname then
  // reports. Once the socket is closed another process may take the port, so callers use the
  // number straight away.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // getsockname reads this as the size of the buffer, so it has to be set before the call.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Reduces the record to the first word of each line and drops a word that repeats the one before
// it. Lines such as "open", "progress ...", "progress ...", "complete" give "open progress
// complete", however many pieces the network made of the body.
std::string types(const NetRecorder& r) {
  std::string out;
  for (const auto& line : r.log) {
    std::string word = line.substr(0, line.find(' '));
    if (!out.empty() && out.size() >= word.size() && out.compare(out.size() - word.size(), word.size(), word) == 0)
      continue;  // "progress progress progress" reads as one
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

// Holds the loop, the transport and the server for one test. The constructor adds the routes
// before it starts the server, and the destructor drops the transport before it stops the server.
class CurlTransportTest : public ::testing::Test {
 protected:
  CurlTransportTest() {
    // Proxies from the environment would take loopback requests elsewhere.
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) ::unsetenv(v);
    if (!std::getenv("VORN_TEST_VERBOSE")) DebugConsole::setStderrEnabled(false);
    // Collects what listeners throw as text, so that a test can check that an exception got here,
    // or that none did.
    loop.setUncaughtErrorHook([this](std::exception_ptr e) { uncaught.push_back(Loop::describe(e)); });
    addRoutes();
    srv.start();
  }
  ~CurlTransportTest() override {
    http.reset();  // hangs up kept-alive connections, so the server stops at once
    srv.stop();
    DebugConsole::setStderrEnabled(true);
  }

  // Runs the loop until a test's listener stops it, or the reaper does.
  void run(int reaperMs = 20000) {
    // Ends the loop after reaperMs and makes the test fail, instead of hanging when an end notice
    // never comes.
    auto id = loop.scheduleTimer(reaperMs, [this] {
      reaped = true;
      loop.stop();
    });
    loop.run();
    // Left in place, the timer could stop a later run() of the same test.
    loop.cancelTimer(id);
    EXPECT_FALSE(reaped) << "the exchange did not end in time";
  }

  // Stops the loop at the end notice of d.
  void stopAtEnd(EventDispatcher& d) {
    // The three notices that can end an exchange. The priority of -100 lies below that of the
    // tests' own listeners. The handles are kept in the fixture; a test that uses several loaders
    // in turn clears them between rounds.
    for (const char* t : {Event::COMPLETE, ErrorEvent::IO_ERROR, ErrorEvent::SECURITY_ERROR})
      handles.push_back(d.listen(t, [this](Event&) { loop.stop(); }, false, -100));
  }

  // The handlers run on the server's threads while the loop runs on the test's thread, so
  // seenHeaders and seenBody are written under srv.mutex and clientHungUp is atomic.
  void addRoutes() {
    auto& s = srv.server();
    s.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      // A 204 answer must not carry a body. The other statuses send a page, so the tests can see
      // that an error page is not handed on as data.
      if (res.status != 204) res.set_content("an error page that is not data", "text/html");
    });
    s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
    s.Get("/redirect-missing", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/status/404"); });
    s.Get("/headers", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(srv.mutex);
      seenHeaders = req.headers;
      res.set_content("ok", "text/plain");
    });
    // Read through a content reader: the server library refuses form bodies
    // over 8 kB when it parses them itself.
    s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
      std::string body;
      read([&](const char* data, std::size_t n) {
        body.append(data, n);
        return true;
      });
      // Locked once the body is complete, so the mutex is not held while waiting for the network.
      std::lock_guard<std::mutex> lock(srv.mutex);
      seenHeaders = req.headers;
      seenBody = body;
      res.set_content("echoed " + std::to_string(body.size()), "text/plain");
    });
    // A move that keeps the method: the body is sent again to the new place
    // (the move's own page is no answer to it).
    s.Post("/moved", [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
      // Takes the body in and throws it away, so the client has sent it in full once before it is
      // told to go elsewhere.
      read([](const char*, std::size_t) { return true; });
      // 307 obliges the client to repeat the same method and body; after a 302 a POST is commonly
      // turned into a GET.
      res.set_redirect("/echo", 307);
      res.set_content(std::string(20000, 'p'), "text/html");
    });
    s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      // Promises 1000 bytes as the content length, which is what makes the early end recognizable
      // as a cut.
      res.set_content_provider(1000, "application/octet-stream", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset == 0) sink.write(std::string(100, 'c').data(), 100);
        return false;  // hang up with 900 bytes owed
      });
    });
    s.Get("/drip", [](const httplib::Request&, httplib::Response& res) {
      // Chunked, so the answer has no content length and the client cannot know the size
      // beforehand.
      res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
        for (int i = 0; i < 5; ++i) {
          std::string piece = "piece" + std::to_string(i) + ";";
          if (!sink.write(piece.data(), piece.size())) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        sink.done();
        return true;
      });
    });
    s.Get(R"(/big/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      std::size_t size = std::stoull(req.matches[1]);
      // Called again with a growing offset until size bytes are sent. Each call makes at most 256
      // KiB: for 5000000 bytes that is 19 full blocks and a last one of 19264.
      res.set_content_provider(size, "application/octet-stream", [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::vector<std::uint8_t> block(std::min<std::size_t>(length, 256 * 1024));
        // The value depends on the position in the whole body, not in the block, so a lost,
        // repeated or swapped piece shows up at the client.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = patternByte(offset + i);
        return sink.write(reinterpret_cast<const char*>(block.data()), block.size());
      });
    });
    // No answer for 4 s, then one; a body that stops for 4 s after 100 bytes.
    s.Get("/silent", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::seconds(4));
      res.set_content("late", "text/plain");
    });
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
        // Eight bytes 300 ms apart take 2.4 s in all, but no single gap comes near a time-out of
        // 1000 ms.
        for (int i = 0; i < 8; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          if (!sink.write("s", 1)) return false;
        }
        sink.done();
        return true;
      });
    });
    s.Get("/pause", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
        // The first call, at offset 0, sends both parts with the pause between them; the next one
        // finds the offset advanced and ends the body.
        if (offset > 0) {
          sink.done();
          return true;
        }
        std::string first(100, 'p');
        if (!sink.write(first.data(), first.size())) return false;
        std::this_thread::sleep_for(std::chrono::seconds(4));
        return sink.write("q", 1);
      });
    });
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
        // Enough data for a first progress notice, after which the body never ends by itself.
        std::string first(64 * 1024, 's');
        bool ok = sink.write(first.data(), first.size());
        // Keep dripping until the client hangs up (or 15 s pass).
        for (int i = 0; ok && i < 750; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          // Writing is how the server learns that the client has gone: once the connection is
          // closed, a write fails. Without the drip it would have nothing to notice it by.
          ok = sink.write("x", 1);
        }
        if (!ok) clientHungUp = true;
        return false;
      });
    });
  }

  UvLoop loop;
  // Built on loop, so it is declared after it and destroyed before it.
  std::unique_ptr<CurlTransport> http = CurlTransport::installOn(loop);
  LocalHttpServer srv;
  bool reaped = false;
  std::vector<std::string> uncaught;
  std::vector<ListenerHandle> handles;
  httplib::Headers seenHeaders;
  std::string seenBody;
  // Set on a server thread and polled from the loop's thread.
  std::atomic<bool> clientHungUp{false};
};

}  // namespace

TEST_F(CurlTransportTest, StatusCodesAndRedirects) {
  struct Case {
    std::string path;
    std::string notices;
    int code;  // of the error, 0 for none
    std::string text;
  };
  // The 204 row has no progress notice because there is no body. The error rows report the HTTP
  // status as their code and leave the text empty although a page was sent, and a redirect shows
  // the notices of its target alone.
  const Case cases[] = {
      {"/ok", "open progress complete", 0, "hello"},
      {"/status/404", "ioError", 404, ""},
      {"/status/500", "ioError", 500, ""},
      {"/status/204", "open complete", 0, ""},
      {"/redirect", "open progress complete", 0, "hello"},
      {"/redirect-missing", "ioError", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    URLLoader loader;
    NetRecorder r(loader);
    stopAtEnd(loader);
    loader.load(URLRequest(srv.url(c.path)));
    run();
    EXPECT_EQ(types(r), c.notices) << (r.errors.empty() ? "" : r.errors[0].text);
    EXPECT_EQ(loader.text(), c.text);
    if (c.code) {
      ASSERT_EQ(r.errors.size(), 1u);
      EXPECT_EQ(r.errors[0].errorID, c.code);
      EXPECT_NE(r.errors[0].text.find("HTTP status " + std::to_string(c.code)), std::string::npos) << r.errors[0].text;
    } else {
      // After the redirect this is the status of the final answer, not the 302 on the way.
      EXPECT_EQ(loader.status(), c.path == "/status/204" ? 204 : 200);
    }
    // Drops the handles of this round's loader before the next round adds its own.
    handles.clear();
  }
  EXPECT_EQ(http->activeTransfers(), 0u);
}

TEST_F(CurlTransportTest, RefusedConnectionsAndUnknownHostsAreIoErrors) {
  // The first port was just released, so connecting to it is refused; the .invalid domain is
  // reserved and never resolves.
  const std::string urls[] = {"http://127.0.0.1:" + std::to_string(freePort()) + "/x", "http://no-such-host.invalid/x"};
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    URLLoader loader;
    NetRecorder r(loader);
    stopAtEnd(loader);
    loader.load(URLRequest(url));
    run();
    EXPECT_EQ(types(r), "ioError");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].errorID, 2032);
    // rfind with position 0 tests for a prefix. The detail after the bracket depends on the
    // failure and is left open.
    EXPECT_EQ(r.errors[0].text.rfind("Error #2032: Stream Error. URL: " + url + " (", 0), 0u) << r.errors[0].text;
    handles.clear();
  }
}

TEST_F(CurlTransportTest, ABodyCutShortIsAnIoErrorNotACompletion) {
  URLLoader loader;
  NetRecorder r(loader);
  stopAtEnd(loader);
  loader.load(URLRequest(srv.url("/cut")));
  run();
  EXPECT_EQ(types(r), "open progress ioError");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].errorID, 2032);
  // The announced size stays known after the failure, while the 100 bytes that did arrive are not
  // offered as the loader's content.
  EXPECT_EQ(loader.bytesTotal(), 1000);
  EXPECT_EQ(loader.bytes().length(), 0u);
}

TEST_F(CurlTransportTest, ADrippedBodyArrivesPieceByPiece) {
  URLStream stream;
  NetRecorder r(stream);
  stopAtEnd(stream);
  std::string got;
  // Reads everything available at each notice, so got is complete at the end only if every byte
  // was announced by a progress notice.
  auto h = stream.listen(ProgressEvent::PROGRESS, [&](Event&) { got += stream.readUTFBytes(stream.bytesAvailable()); });
  stream.load(URLRequest(srv.url("/drip")));
  run();
  EXPECT_EQ(types(r), "open progress complete");
  std::size_t progress = 0;
  for (const auto& l : r.log) progress += l.rfind("progress", 0) == 0;
  EXPECT_GE(progress, 2u);  // bytes were offered as they came, not at the end
  EXPECT_EQ(got, "piece0;piece1;piece2;piece3;piece4;");
  // -1 stands for an unknown size, as a chunked answer does not announce one.
  EXPECT_EQ(stream.bytesTotal(), -1);
}

// A server that takes the request and then sends nothing, before its answer
// or in the middle of the body, is given up after the idle time-out with an
// I/O error; a body that keeps coming, however slowly, is not.
TEST_F(CurlTransportTest, ATransferIdleForTheIdleTimeOutIsAnIoError) {
  http->setIdleTimeout(1000);
  // /silent is quiet before its headers and /pause after 100 bytes of body, so both phases of a
  // transfer are covered.
  for (const char* path : {"/silent", "/pause"}) {
    SCOPED_TRACE(path);
    URLLoader loader;
    NetRecorder r(loader);
    stopAtEnd(loader);
    const auto started = std::chrono::steady_clock::now();
    loader.load(URLRequest(srv.url(path)));
    run();
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(r.errors.size(), 1u) << types(r);
    EXPECT_EQ(r.errors[0].errorID, 2032);
    EXPECT_NE(r.errors[0].text.find("the server sent nothing for 1000 ms"), std::string::npos) << r.errors[0].text;
    // 3500 ms lies between the time-out of 1000 ms and the server's 4 s: a transfer ended by the
    // late answer would take too long to pass.
    EXPECT_LT(took, std::chrono::milliseconds(3500)) << "ended by the time-out, before the server's 4 s";
  }
  // A byte every 300 ms for 2.4 s.
  URLLoader slow;
  // This transfer lasts longer in total than the time-out of 1000 ms, which shows that the quiet
  // between bytes is measured and not the whole duration.
  NetRecorder r(slow);
  stopAtEnd(slow);
  slow.load(URLRequest(srv.url("/slow")));
  run();
  EXPECT_EQ(types(r), "open progress complete");
  EXPECT_EQ(slow.bytes().toString(), "ssssssss");
}

// Quiet because its reader holds it back is not idle: a stream nobody reads
// for three idle time-outs still delivers every byte once read.
TEST_F(CurlTransportTest, AStreamItsReaderHoldsBackIsNotGivenUpAsIdle) {
  http->setIdleTimeout(300);
  // Has to be larger than what the stream and the sockets can hold unread, or the transfer would
  // finish without being held back.
  constexpr std::size_t kSize = 8u << 20;
  URLStream stream;
  NetRecorder r(stream);
  std::size_t total = 0;
  bool wasHeld = false;
  int quietTicks = 0;
  // Polls every 100 ms until the stream is held back, lets nine more ticks pass without reading,
  // then empties the stream every 2 ms. It schedules itself by reference, so it has to live until
  // run() returns.
  std::function<void()> tick = [&] {
    wasHeld = wasHeld || stream.heldBack();
    // Once held, nothing is read for 900 ms.
    if (stream.connected() && (!wasHeld || quietTicks++ < 9)) {
      loop.scheduleTimer(100, tick);
      return;
    }
    // Reached after nine quiet ticks of 100 ms, which is three times the idle time-out of 300 ms.
    // quietTicks counts from the first held tick, because the || skips the increment before that.
    ByteArray piece;
    if (const std::size_t n = stream.bytesAvailable()) {
      stream.readBytes(piece, 0, n);
      total += n;
    }
    // The connection can end with bytes still unread, so both must be over before the loop stops.
    // That is why this test does not use stopAtEnd.
    if (stream.connected() || stream.bytesAvailable()) loop.scheduleTimer(2, tick);
    else loop.stop();
  };
  loop.scheduleTimer(100, tick);
  stream.load(URLRequest(srv.url("/big/" + std::to_string(kSize))));
  run(60000);
  EXPECT_TRUE(wasHeld);
  EXPECT_EQ(types(r), "open progress complete") << (r.errors.empty() ? "" : r.errors[0].text);
  EXPECT_EQ(total, kSize);
}

TEST_F(CurlTransportTest, PostSendsRepeatedFieldsAndNoHeadersOfOurOwn) {
  URLRequest req(srv.url("/echo"), URLRequest::Method::Post);
  req.addField("file", "lib/a.png").addField("file", "lib/b c.png").addField("x", "&=?");
  // A body over a megabyte is where curl would ask "Expect: 100-continue".
  std::string longName(1500000, 'n');
  req.addField("file", longName);
  URLLoader loader;
  NetRecorder r(loader);
  stopAtEnd(loader);
  loader.load(req);
  run();
  EXPECT_EQ(types(r), "open progress complete") << (r.errors.empty() ? "" : r.errors[0].text);
  std::lock_guard<std::mutex> lock(srv.mutex);
  // EXPECT_TRUE with a short excerpt, because EXPECT_EQ would print both bodies of 1.5 MB on a
  // failure.
  EXPECT_TRUE(seenBody == "file=lib%2Fa.png&file=lib%2Fb%20c.png&x=%26%3D%3F&file=" + longName)
      << seenBody.substr(0, 100);
  using Form = std::vector<std::pair<std::string, std::string>>;
  // Decoding gives the fields back in the order they were added, with the repeated name kept four
  // entries long in total.
  EXPECT_TRUE(formDecode(seenBody) == (Form{{"file", "lib/a.png"}, {"file", "lib/b c.png"}, {"x", "&=?"}, {"file", longName}}));
  std::set<std::string> names;
  for (const auto& [k, v] : seenHeaders)
    if (k.find('_') == std::string::npos) names.insert(k);  // REMOTE_ADDR and the like are the server's own
  // An exact set: a User-Agent, an Accept-Encoding or an Expect header added by curl would fail
  // here.
  EXPECT_EQ(names, (std::set<std::string>{"Accept", "Content-Length", "Content-Type", "Host"}));
  EXPECT_EQ(seenHeaders.find("Content-Type")->second, "application/x-www-form-urlencoded");
}

TEST_F(CurlTransportTest, APostMovedWithItsMethodSendsItsWholeBodyAgain) {
  URLRequest req(srv.url("/moved"), URLRequest::Method::Post);
  std::string longName(300000, 'm');
  req.addField("file", "lib/a.png").addField("file", longName);
  URLLoader loader;
  NetRecorder r(loader);
  stopAtEnd(loader);
  loader.load(req);
  run();
  EXPECT_EQ(types(r), "open progress complete") << (r.errors.empty() ? "" : r.errors[0].text);
  // The fixed part is 22 characters long, so the answer has to read "echoed 300022". A second
  // sending that went on from where the first stopped, instead of from the first byte, would be
  // shorter.
  const std::string body = "file=lib%2Fa.png&file=" + longName;
  // Also shows that the 20000 bytes of the redirect's own page were not put in front of the real
  // answer.
  EXPECT_EQ(loader.text(), "echoed " + std::to_string(body.size()));
  std::lock_guard<std::mutex> lock(srv.mutex);
  EXPECT_TRUE(seenBody == body) << seenBody.size() << " bytes";
}

TEST_F(CurlTransportTest, GetSendsOnlyWhatHttpNeeds) {
  URLLoader loader;
  stopAtEnd(loader);
  loader.load(URLRequest(srv.url("/headers")));
  run();
  std::lock_guard<std::mutex> lock(srv.mutex);
  std::set<std::string> names;
  for (const auto& [k, v] : seenHeaders)
    if (k.find('_') == std::string::npos) names.insert(k);
  EXPECT_EQ(names, (std::set<std::string>{"Accept", "Host"}));
}

TEST_F(CurlTransportTest, FiftyMegabytesStreamedAndReadInPiecesArriveIntact) {
  constexpr std::size_t kSize = 50u << 20;
  Fnv1a expected;
  // kSize is a multiple of 4096, so the last block is a full one. Hashing block by block avoids a
  // second copy of 50 MB in memory.
  for (std::size_t i = 0; i < kSize; i += 4096) {
    std::uint8_t block[4096];
    for (std::size_t j = 0; j < 4096; ++j) block[j] = patternByte(i + j);
    expected.add(block, 4096);
  }
  URLStream stream;
  NetRecorder r(stream);
  stopAtEnd(stream);
  Fnv1a got;
  std::size_t total = 0;
  ByteArray piece;
  // Reads pieces of pieceSize while at least that much is there and leaves the rest for the next
  // notice. The second condition ends the loop on an empty stream even for a piece size of 0.
  auto drain = [&](std::size_t pieceSize) {
    while (stream.bytesAvailable() >= pieceSize && stream.bytesAvailable()) {
      std::size_t n = std::min(pieceSize, stream.bytesAvailable());
      piece.clear();
      stream.readBytes(piece, 0, n);
      got.add(piece.data(), piece.length());
      total += n;
    }
  };
  // Pieces of 77777 bytes do not line up with the server's blocks. 674 of them fit into the
  // 52428800 bytes, which leaves 7102.
  auto h1 = stream.listen(ProgressEvent::PROGRESS, [&](Event&) { drain(77777); }, false, 10);
  // A piece size of 1 takes that rest byte by byte. The priority of 10 sets this listener apart
  // from the one of stopAtEnd, whose -100 is for stopping the loop.
  auto h2 = stream.listen(Event::COMPLETE, [&](Event&) { drain(1); }, false, 10);
  stream.load(URLRequest(srv.url("/big/" + std::to_string(kSize))));
  run(120000);
  EXPECT_EQ(types(r), "open progress complete");
  EXPECT_EQ(stream.bytesTotal(), static_cast<std::int64_t>(kSize));
  EXPECT_EQ(total, kSize);
  EXPECT_EQ(got.h, expected.h);
}

TEST_F(CurlTransportTest, AReaderThatFallsBehindHoldsTheTransferBackAndLosesNothing) {
  constexpr std::size_t kSize = 24u << 20;
  Fnv1a expected;
  for (std::size_t i = 0; i < kSize; i += 4096) {
    std::uint8_t block[4096];
    for (std::size_t j = 0; j < 4096; ++j) block[j] = patternByte(i + j);
    expected.add(block, 4096);
  }
  URLStream stream;
  NetRecorder r(stream);
  std::size_t mostBuffered = 0, total = 0;
  bool wasHeld = false;
  Fnv1a got;
  // This listener just measures; the reading is left to tick, so that the reader can fall behind.
  auto h = stream.listen(ProgressEvent::PROGRESS, [&](Event&) {
    mostBuffered = std::max(mostBuffered, stream.bytesAvailable());
    wasHeld = wasHeld || stream.heldBack();
  });
  // The reader reads nothing until the stream holds the transfer back (how
  // fast the peer sends depends on the machine's load), then takes 256 kB
  // every 2 ms. A refused read that ends a turn of curl's I/O brings no
  // progress notice, so the reader looks at the stream itself.
  std::function<void()> tick = [&] {
    mostBuffered = std::max(mostBuffered, stream.bytesAvailable());
    wasHeld = wasHeld || stream.heldBack();
    // Also goes on when the connection has ended without ever being held, so the test then fails
    // at the check of wasHeld instead of waiting for the reaper.
    if (!wasHeld && stream.connected()) {
      loop.scheduleTimer(2, tick);
      return;
    }
    ByteArray piece;
    const std::size_t n = std::min<std::size_t>(256 * 1024, stream.bytesAvailable());
    if (n) {
      stream.readBytes(piece, 0, n);
      got.add(piece.data(), piece.length());
      total += n;
    }
    if (stream.connected() || stream.bytesAvailable()) loop.scheduleTimer(2, tick);
    else loop.stop();
  };
  // The reader stops the loop once it has taken everything.
  loop.scheduleTimer(2, tick);
  stream.load(URLRequest(srv.url("/big/" + std::to_string(kSize))));
  run(120000);
  EXPECT_EQ(types(r), "open progress complete");
  EXPECT_EQ(total, kSize);
  EXPECT_EQ(got.h, expected.h);
  // Without this, a fast reader or a slow server could pass the test with the holding back never
  // used.
  EXPECT_TRUE(wasHeld);
  // The bound, and the one read the transport keeps back.
  EXPECT_LE(mostBuffered, URLStream::MAX_UNREAD + (512u << 10));
}

TEST_F(CurlTransportTest, BytesThatCameWithTheHeadersAreReadableOnlyFromTheirNotice) {
  URLStream stream;
  NetRecorder r(stream);
  stopAtEnd(stream);
  std::vector<std::size_t> atOpen, atProgress;
  // Even if the short body arrives together with the headers, nothing may be readable in the open
  // notice. Comparing the whole list also proves that open came exactly once.
  auto h1 = stream.listen(Event::OPEN, [&](Event&) { atOpen.push_back(stream.bytesAvailable()); });
  auto h2 = stream.listen(ProgressEvent::PROGRESS, [&](Event&) { atProgress.push_back(stream.bytesAvailable()); });
  stream.load(URLRequest(srv.url("/ok")));
  run();
  EXPECT_EQ(atOpen, std::vector<std::size_t>{0});
  ASSERT_FALSE(atProgress.empty());
  // Nothing is read during the transfer, so the last notice sees all five bytes, and they remain
  // readable after the end.
  EXPECT_EQ(atProgress.back(), 5u);
  EXPECT_EQ(stream.readUTFBytes(5), "hello");
}

TEST_F(CurlTransportTest, ALoaderKeepsALargeBodyWhole) {
  constexpr std::size_t kSize = 5000000;
  URLLoader loader;
  loader.dataFormat = URLLoader::DataFormat::Binary;
  NetRecorder r(loader);
  stopAtEnd(loader);
  loader.load(URLRequest(srv.url("/big/" + std::to_string(kSize))));
  run(60000);
  EXPECT_EQ(types(r), "open progress complete");
  ASSERT_EQ(loader.bytes().length(), kSize);
  std::size_t wrong = 0;
  // Counts the wrong bytes and checks the count once, instead of making five million separate
  // expectations.
  for (std::size_t i = 0; i < kSize; ++i) wrong += loader.bytes().data()[i] != patternByte(i);
  EXPECT_EQ(wrong, 0u);
}

TEST_F(CurlTransportTest, ClosingMidStreamHangsUpAndReportsNothingMore) {
  URLStream stream;
  NetRecorder r(stream);
  // Closes the stream from within its own notice. After that no end notice is due, so the polling
  // below stops the loop, not stopAtEnd.
  auto h = stream.listen(ProgressEvent::PROGRESS, [&](Event&) { stream.close(); });
  stream.load(URLRequest(srv.url("/stall")));
  // Run until the server notices the hang-up (or the reaper ends it).
  std::function<void()> poll = [&] {
    if (clientHungUp)
      loop.stop();
    else
      loop.scheduleTimer(10, poll);
  };
  loop.scheduleTimer(10, poll);
  run();
  EXPECT_TRUE(clientHungUp);
  EXPECT_EQ(types(r), "open progress");
  // types() folds repeated notices into one word, so a second progress notice after the close
  // would be visible only in this count.
  EXPECT_EQ(std::count_if(r.log.begin(), r.log.end(), [](const std::string& l) { return l.rfind("progress", 0) == 0; }), 1);
  EXPECT_EQ(http->activeTransfers(), 0u);
}

TEST_F(CurlTransportTest, ALoaderDestroyedMidTransferCancelsIt) {
  // The request given to the constructor starts the load; load() is not called.
  auto loader = std::make_unique<URLLoader>(URLRequest(srv.url("/stall")));
  int progress = 0;
  loader->addEventListener(ProgressEvent::PROGRESS, [&](Event&) {
    ++progress;
    // Destroys the loader while it is still dispatching this very notice, so the code that called
    // the listener must not touch the loader afterwards.
    loader.reset();
  });
  std::function<void()> poll = [&] {
    if (clientHungUp)
      loop.stop();
    else
      loop.scheduleTimer(10, poll);
  };
  loop.scheduleTimer(10, poll);
  run();
  EXPECT_EQ(progress, 1);
  EXPECT_TRUE(clientHungUp);
  EXPECT_EQ(http->activeTransfers(), 0u);
  EXPECT_TRUE(uncaught.empty());
}

TEST_F(CurlTransportTest, AnIdleTransportDoesNotKeepTheLoopRunning) {
  URLLoader loader;
  stopAtEnd(loader);
  loader.load(URLRequest(srv.url("/ok")));
  run();
  ASSERT_EQ(loader.text(), "hello");
  // The connection may sit in curl's cache; run() must still return at once
  // now that nothing is pending. A watchdog stops a loop that would not.
  std::atomic<bool> returned{false};
  std::atomic<bool> watchdogFired{false};
  // Looks every 10 ms for at most 5 s, then steps in. It reaches the loop through post(), so that
  // stop() is called on the loop's own thread.
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!returned) {
      watchdogFired = true;
      loop.post([&] { loop.stop(); });
    }
  });
  // Called directly and not through run(), whose reaper timer would itself keep the loop alive.
  loop.run();
  // Set before the join, so the watchdog ends at its next look instead of using up its 5 s.
  returned = true;
  watchdog.join();
  EXPECT_FALSE(watchdogFired);
}

TEST_F(CurlTransportTest, ListenerExceptionsDoNotBreakTheTransfer) {
  URLLoader loader;
  NetRecorder r(loader);
  stopAtEnd(loader);
  // The exception must reach the hook once and must not keep the later notices from being
  // delivered.
  auto h = loader.listen(Event::OPEN, [](Event&) { throw std::runtime_error("open listener broke"); }, false, -5);
  loader.load(URLRequest(srv.url("/ok")));
  run();
  EXPECT_EQ(uncaught, (Lines{"open listener broke"}));
  EXPECT_EQ(types(r), "open progress complete");
  EXPECT_EQ(loader.text(), "hello");
}

// ---- TLS ----------------------------------------------------------------

TEST(CurlErrorKinds, TlsFailuresAreSecurityErrorsEverythingElseIo) {
  // CURLcode values (stable in curl's ABI).
  struct Case {
    // Kept as a plain number, so the table pins the values themselves; the name is there for the
    // failure message.
    int code;
    const char* name;
    HttpErrorKind kind;
  };
  const Case cases[] = {
      {6, "COULDNT_RESOLVE_HOST", HttpErrorKind::IO},   {7, "COULDNT_CONNECT", HttpErrorKind::IO},
      {18, "PARTIAL_FILE", HttpErrorKind::IO},          {28, "OPERATION_TIMEDOUT", HttpErrorKind::IO},
      {47, "TOO_MANY_REDIRECTS", HttpErrorKind::IO},    {52, "GOT_NOTHING", HttpErrorKind::IO},
      {55, "SEND_ERROR", HttpErrorKind::IO},            {56, "RECV_ERROR", HttpErrorKind::IO},
      {1, "UNSUPPORTED_PROTOCOL", HttpErrorKind::IO},   {35, "SSL_CONNECT_ERROR", HttpErrorKind::Security},
      {58, "SSL_CERTPROBLEM", HttpErrorKind::Security}, {59, "SSL_CIPHER", HttpErrorKind::Security},
      {60, "PEER_FAILED_VERIFICATION", HttpErrorKind::Security},
      {77, "SSL_CACERT_BADFILE", HttpErrorKind::Security}, {83, "SSL_ISSUER_ERROR", HttpErrorKind::Security},
      {90, "SSL_PINNEDPUBKEYNOTMATCH", HttpErrorKind::Security},
      {91, "SSL_INVALIDCERTSTATUS", HttpErrorKind::Security},
  };
  for (const auto& c : cases) EXPECT_EQ(CurlTransport::errorKindFor(c.code), c.kind) << c.name;
}

// The plain server cannot answer a TLS handshake, so the failure comes before any HTTP is
// exchanged, and no open notice is expected.
TEST_F(CurlTransportTest, HttpsToAPlainHttpPortIsASecurityError) {
  std::string url = "https://127.0.0.1:" + std::to_string(srv.port()) + "/ok";
  URLLoader loader;
  NetRecorder r(loader);
  stopAtEnd(loader);
  loader.load(URLRequest(url));
  run();
  EXPECT_EQ(types(r), "securityError");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].errorID, 2048);
  EXPECT_EQ(r.errors[0].text.rfind("Error #2048: Security error. URL: " + url, 0), 0u) << r.errors[0].text;
}

namespace {

// An openssl s_server with a self-signed certificate, as a child process.
class SelfSignedTlsServer {
 public:
  // Makes a key and a certificate in dir, starts the server on a free port and waits until it
  // accepts. Returns false when openssl cannot be run or does not accept connections within about
  // 5 s, which the test treats as a reason to skip. dir goes into a shell command unquoted, so its
  // path must have no spaces.
  bool start(const std::filesystem::path& dir) {
    std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
    if (std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
                     " -out " + cert + " >/dev/null 2>&1").c_str()) != 0)
      return false;
    // Chosen after the key has been made, which keeps the time in which another process could take
    // the port short.
    port_ = freePort();
    std::string accept = "127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> args = {"openssl", "s_server", "-accept", accept, "-cert", cert, "-key", key, "-www", "-quiet"};
    // Holds pointers into the strings of args, so args must stay unchanged until the spawn. The
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid_, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    for (int i = 0; i < 500; ++i) {  // until it accepts connections
      // A fresh socket for each attempt, because the state of one whose connect failed is not
      // specified.
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<std::uint16_t>(port_));
      bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  ~SelfSignedTlsServer() {
    // Also covers a server that was started but never accepted. waitpid collects the child, so it
    // does not remain as a zombie.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace

TEST_F(CurlTransportTest, AnUntrustedCertificateIsASecurityError) {
  vorn::test::TempDir dir;
  // Declared after dir, so the process is ended before the folder with its key and certificate is
  // removed.
  SelfSignedTlsServer tls;
  if (!tls.start(dir.path())) GTEST_SKIP() << "openssl s_server is not available";
  URLLoader loader;
  NetRecorder r(loader);
  stopAtEnd(loader);
  loader.load(URLRequest("https://127.0.0.1:" + std::to_string(tls.port()) + "/"));
  run();
  EXPECT_EQ(types(r), "securityError");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].errorID, 2048);
  // The code 2048 is shared by the TLS failures, so the text is what tells a refused certificate
  // from a failed handshake.
  EXPECT_NE(r.errors[0].text.find("certificate"), std::string::npos) << r.errors[0].text;
}
