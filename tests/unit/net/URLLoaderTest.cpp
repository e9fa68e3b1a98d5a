/*
 * Drives URLLoader against a scripted HTTP transport and against temporary files, and checks the
 * notices it sends and the state it is left in. A test registers answers by address, starts a load
 * through the constructor or load(), attaches a NetRecorder and then turns the loop with advance()
 * or drain(). Since nothing is reported before that turn, a recorder attached after the
 * constructor still sees the first notice. The file tests redirect the storage and application
 * roots and put them back afterwards. The last test pins down the order in which the scripted
 * transport picks its answers, which the HTTP tests rely on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/events/ErrorEvent.h"
#include "platform/events/ProgressEvent.h"
#include "platform/fs/FileSystem.h"
#include "platform/net/URLLoader.h"
#include "platform/testing/ScriptedHttpTransport.h"
#include "platform/values/Url.h"
#include "support/NetRecorder.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using vorn::platform::testing::ScriptedHttpTransport;
using vorn::test::NetRecorder;
using Answer = ScriptedHttpTransport::Answer;
using Lines = std::vector<std::string>;

namespace {

class URLLoaderTest : public vorn::test::LoopTest {
 protected:
  // No loader is handed this object. LocalLoadTest has no such member and asserts that there is no
  // current transport.
  ScriptedHttpTransport http;
};

}  // namespace

TEST_F(URLLoaderTest, ReportsOpenProgressCompleteInOrderAndNeverInsideLoad) {
  // The first piece is 6 bytes, a 3-byte mark plus "hel", and "lo" adds 2, so the total is 8. With
  // a spacing of 10, "open" comes at time 0 and the pieces at 10 and 20.
  http.on("http://h/a.txt", Answer::pieces({"\xEF\xBB\xBFhel", "lo"}, 10));
  URLLoader loader;
  NetRecorder r(loader);
  loader.load(URLRequest("http://h/a.txt"));
  EXPECT_TRUE(r.log.empty());
  EXPECT_TRUE(loader.loading());
  loop.advance(0);
  EXPECT_EQ(r.log, (Lines{"open"}));
  EXPECT_EQ(loader.bytesTotal(), 8);
  loop.advance(10);
  EXPECT_EQ(r.log.back(), "progress 6/8");
  loop.advance(10);
  EXPECT_EQ(r.log, (Lines{"open", "progress 6/8", "progress 8/8", "complete"}));
  EXPECT_FALSE(loader.loading());
  EXPECT_EQ(loader.text(), "hello");  // the byte order mark is not part of the text
  // The raw bytes keep the mark: 8 here, against the 5 characters of text().
  EXPECT_EQ(loader.bytes().length(), 8u);
  EXPECT_EQ(loader.bytesLoaded(), 8u);
  EXPECT_EQ(loader.status(), 200);
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(http.requests()[0].method, URLRequest::Method::Get);
}

TEST_F(URLLoaderTest, BinaryLoadKeepsEveryByteAndUnknownLengthShowsAsZeroTotal) {
  // The explicit length is needed because the first byte is zero; without it the string would end
  // there and be empty.
  const std::string body("\x00\x01\xff\x00zz", 6);
  // A length of -1 stands for a size that was not announced. No spacing is given, so both pieces
  // arrive in the same advance(0).
  http.on("http://h/b.bin", Answer::pieces({body.substr(0, 2), body.substr(2)}).length(-1));
  URLLoader loader;
  loader.dataFormat = URLLoader::DataFormat::Binary;
  NetRecorder r(loader);
  loader.load(URLRequest("http://h/b.bin"));
  loop.advance(0);
  EXPECT_EQ(r.log, (Lines{"open", "progress 2/0", "progress 6/0", "complete"}));
  EXPECT_EQ(loader.bytes().toString(), body);
  // The loader keeps -1 for an unknown total while the progress notices above show 0, so a caller
  // must not compare the two directly.
  EXPECT_EQ(loader.bytesTotal(), -1);
}

TEST_F(URLLoaderTest, FailuresArriveAsErrorEventsWithTextAndCode) {
  struct Case {
    Answer answer;
    Lines expectedTypes;  // every notice's first word
    int code;
    std::string textPart;
  };
  // The code depends on the kind of failure: an HTTP status is passed on as it is, a transport
  // failure or a short body gives 2032, and a security failure gives 2048. In the last case 3 of
  // 10 announced bytes arrive, hence "7 bytes remaining", and the error follows an "open" and a
  // "progress".
  const Case cases[] = {
      {Answer::withStatus(404, "missing page"), {"ioError"}, 404, "HTTP status 404"},
      {Answer::withStatus(500), {"ioError"}, 500, "HTTP status 500"},
      {Answer::ioError("Could not resolve host: h"), {"ioError"}, 2032, "Could not resolve host"},
      {Answer::securityError("SSL certificate problem: self-signed certificate"), {"securityError"}, 2048,
       "certificate"},
      {Answer::cutShort("abc", 10), {"open", "progress", "ioError"}, 2032, "7 bytes remaining"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.textPart);
    // Registering the same address again replaces the answer of the previous round.
    http.on("http://h/x", c.answer);
    URLLoader loader(URLRequest("http://h/x"));
    NetRecorder r(loader);
    loop.advance(0);
    Lines types;
    // A line without a space, such as "open", makes find() return npos, and substr() then keeps
    // the whole line.
    for (const auto& line : r.log) types.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(types, c.expectedTypes);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].errorID, c.code);
    EXPECT_NE(r.errors[0].text.find(c.textPart), std::string::npos) << r.errors[0].text;
    EXPECT_NE(r.errors[0].text.find("URL: http://h/x"), std::string::npos);
    EXPECT_FALSE(loader.loading());
    // This matters most for the cut-short case, where 3 bytes had already been reported as
    // progress.
    EXPECT_EQ(loader.bytes().length(), 0u);  // a failed body is never offered as data
  }
}

TEST_F(URLLoaderTest, ErrorTextsNeverShowAPassword) {
  http.on("http://user:secret@h/x", Answer::withStatus(403));
  URLLoader loader(URLRequest("http://user:secret@h/x"));
  NetRecorder r(loader);
  loop.advance(0);
  ASSERT_EQ(r.errors.size(), 1u);
  // The two checks belong together: the password must be gone, yet the address without its user
  // part must still tell which load failed.
  EXPECT_EQ(r.errors[0].text.find("secret"), std::string::npos) << r.errors[0].text;
  EXPECT_NE(r.errors[0].text.find("http://h/x"), std::string::npos);
}

TEST_F(URLLoaderTest, CloseFromAListenerEndsWithoutFurtherReports) {
  http.on("http://h/x", Answer::pieces({"a", "b", "c"}, 5));
  URLLoader loader(URLRequest("http://h/x"));
  NetRecorder r(loader);
  auto h = loader.listen(ProgressEvent::PROGRESS, [&](Event&) { loader.close(); });
  // The pieces are due at 5, 10 and 15, so running to 1000 would show a second progress or a
  // completion if close() had left anything scheduled.
  loop.advance(1000);
  EXPECT_EQ(r.log, (Lines{"open", "progress 1/3"}));
  EXPECT_FALSE(loader.loading());
  EXPECT_EQ(http.activeTransfers(), 0u);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(URLLoaderTest, LoaderDestroyedInsideOrOutsideItsNoticesCancelsCleanly) {
  http.on("http://h/x", Answer::pieces({"a", "b"}, 5));
  auto inside = std::make_unique<URLLoader>(URLRequest("http://h/x"));
  int opens = 0;
  // The listener destroys the loader that is calling it, so the loader must not touch its own
  // members once a dispatch returns without first checking that it still exists.
  inside->addEventListener(Event::OPEN, [&](Event&) {
    ++opens;
    inside.reset();
  });
  auto outside = std::make_unique<URLLoader>(URLRequest("http://h/x"));
  loop.advance(0);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(inside, nullptr);
  // This loader has had its "open" but still waits for the piece due at 5, so it is destroyed in
  // the middle of a transfer.
  outside.reset();
  EXPECT_EQ(http.activeTransfers(), 0u);
  loop.advance(100);  // no timer may reach a destroyed loader
  EXPECT_TRUE(uncaught.empty());
}

TEST_F(URLLoaderTest, ListenerExceptionsGoToTheHookAndTheLoadGoesOn) {
  http.on("http://h/x", Answer::pieces({"a", "b"}));
  URLLoader loader(URLRequest("http://h/x"));
  NetRecorder r(loader);
  auto h = loader.listen(ProgressEvent::PROGRESS, [](Event&) { throw std::runtime_error("listener broke"); }, false, 1);
  loop.advance(0);
  // One entry for each of the two pieces: the exception neither removes the listener nor ends the
  // transfer.
  EXPECT_EQ(uncaught, (Lines{"listener broke", "listener broke"}));
  EXPECT_EQ(r.log.back(), "complete");
  EXPECT_EQ(loader.text(), "ab");
}

TEST_F(URLLoaderTest, ANewLoadReplacesTheRunningOneAndCanStartFromCompletion) {
  http.on("http://h/slow", Answer::ok("slow").after(50));
  http.on("http://h/one", Answer::ok("one"));
  http.on("http://h/two", Answer::ok("two"));
  URLLoader loader(URLRequest("http://h/slow"));
  NetRecorder r(loader);
  // The constructor has already sent the slow request, so this call has to drop a transfer that is
  // under way. The slow address therefore still appears in http.urls() below.
  loader.load(URLRequest("http://h/one"));
  std::vector<std::string> texts;
  auto h = loader.listen(Event::COMPLETE, [&](Event&) {
    texts.push_back(loader.text());
    // The size check stops the chain after the second load; without it each completion would start
    // another one.
    if (texts.size() == 1) loader.load(URLRequest("http://h/two"));
  });
  // Runs past 50, when the slow answer would have come, so a transfer that was not dropped would
  // add a third text.
  loop.advance(100);
  EXPECT_EQ(texts, (Lines{"one", "two"}));
  EXPECT_EQ(http.urls(), (Lines{"http://h/slow", "http://h/one", "http://h/two"}));
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "complete"), 2);
}

TEST_F(URLLoaderTest, PostCarriesRepeatedFieldsInOrder) {
  http.on("http://h/bundle", Answer::ok("tar"));
  URLRequest req("http://h/bundle", URLRequest::Method::Post);
  req.addField("file", "a.png").addField("file", "b c&d.png");
  URLLoader loader(req);
  loop.advance(0);
  ASSERT_EQ(http.requests().size(), 1u);
  const auto& sent = http.requests()[0];
  EXPECT_EQ(sent.method, URLRequest::Method::Post);
  using Form = std::vector<std::pair<std::string, std::string>>;
  // The form is a list of pairs and not a map, because both fields are named "file" and their
  // order counts.
  EXPECT_EQ(sent.form, (Form{{"file", "a.png"}, {"file", "b c&d.png"}}));
  // The space becomes %20 and the ampersand %26, so the & inside the second value cannot be taken
  // for a field separator.
  EXPECT_EQ(formEncode(sent.form), "file=a.png&file=b%20c%26d.png");
}

TEST_F(URLLoaderTest, AnUnansweredRequestStaysOpenUntilClosed) {
  http.on("http://h/x", Answer::never());
  http.once("http://h/y", Answer::ok("first"));
  URLLoader loader(URLRequest("http://h/x"));
  NetRecorder r(loader);
  loop.advance(3600000);
  EXPECT_TRUE(r.log.empty());
  EXPECT_TRUE(loader.loading());
  // close() ends the wait without a notice and leaves the loader ready for another load().
  loader.close();
  EXPECT_EQ(http.activeTransfers(), 0u);
  // once() answers one request, then the address has no answer (404).
  loader.load(URLRequest("http://h/y"));
  loop.advance(0);
  loader.load(URLRequest("http://h/y"));
  loop.advance(0);
  EXPECT_EQ(r.log, (Lines{"open", "progress 5/5", "complete",
                          "ioError 404 Error #2032: Stream Error. URL: http://h/y (HTTP status 404)"}));
}

// ---- local files ----------------------------------------------------------

namespace {

class LocalLoadTest : public vorn::test::LoopTest {
 protected:
  // The members are built before this body runs, so the temporary directories exist and the old
  // roots are saved before either root is changed.
  LocalLoadTest() : savedStorage_(FileSystem::storageRoot()), savedApp_(FileSystem::applicationDirectory()) {
    FileSystem::setStorageRoot(storage.path());
    FileSystem::setApplicationDirectory(app.path());
  }
  // A destructor body runs before the members are destroyed, so the roots point back to their old
  // places while the temporary directories still exist.
  ~LocalLoadTest() override {
    FileSystem::setStorageRoot(savedStorage_);
    FileSystem::setApplicationDirectory(savedApp_);
  }
  vorn::test::TempDir storage, app;

 private:
  std::filesystem::path savedStorage_, savedApp_;
};

}  // namespace

TEST_F(LocalLoadTest, StorageAndApplicationFilesLoadThroughTheSameNotices) {
  // No HTTP transport is installed: files do not need one.
  ASSERT_EQ(HttpTransport::currentOrNull(), nullptr);
  vorn::test::writeFile(storage / "lib/gfx/a b.png", std::string("PNG\0data", 8));
  vorn::test::writeFile(app / "mobile-config.xml", "<config/>");
  struct Case {
    std::string url;
    std::string content;
  };
  const Case cases[] = {
      {"app-storage:/lib/gfx/a%20b.png", std::string("PNG\0data", 8)},
      {"app-storage:/lib/gfx/a b.png?time=5", std::string("PNG\0data", 8)},
      {"app:/mobile-config.xml", "<config/>"},
      {"app:///mobile-config.xml", "<config/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    URLLoader loader;
    loader.dataFormat = URLLoader::DataFormat::Binary;
    NetRecorder r(loader);
    loader.load(URLRequest(c.url));
    EXPECT_TRUE(r.log.empty());  // never inside load()
    loop.drain();
    std::string size = std::to_string(c.content.size());
    EXPECT_EQ(r.log, (Lines{"open", "progress " + size + "/" + size, "complete"}));
    EXPECT_EQ(loader.bytes().toString(), c.content);
  }
}

TEST_F(LocalLoadTest, MissingFilesAndUnsafeNamesAreIoErrors) {
  // The file really exists beside the storage root, so a name that escaped would load it and
  // complete instead of failing as a missing file.
  vorn::test::writeFile(storage.path().parent_path() / "outside.txt", "secret");
  const char* urls[] = {
      "app-storage:/nothing-here.js",   // missing
      "app-storage:/",                  // the root itself
      "app-storage:/../outside.txt",    // escapes the root
      "app-storage:/lib/../../outside.txt",
      "app-storage:/%2e%2e/outside.txt",  // escapes once decoded
      "app-storage:/lib%5c..%5coutside.txt",
      "app-storage:/bad%zzescape",
      "app:/../outside.txt",
  };
  for (const char* url : urls) {
    SCOPED_TRACE(url);
    // The braces are needed: with parentheses, URLLoader loader(URLRequest(url)) would declare a
    // function taking a parameter named url.
    URLLoader loader{URLRequest(url)};
    NetRecorder r(loader);
    loop.drain();
    // A single line means the failure comes without an "open" before it.
    ASSERT_EQ(r.log.size(), 1u);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].type(), "ioError");
    EXPECT_EQ(r.errors[0].errorID, 2032);
    // The text shows the address as it was written, with its escapes not decoded.
    EXPECT_NE(r.errors[0].text.find(url), std::string::npos);
    EXPECT_EQ(loader.bytes().length(), 0u);
  }
  // The file lies beside the temporary directory and not in it, so it is removed here by name.
  std::filesystem::remove(storage.path().parent_path() / "outside.txt");
}

TEST_F(LocalLoadTest, ClosingALocalLoadBeforeItsTurnReportsNothing) {
  vorn::test::writeFile(storage / "a.js", "{}");
  URLLoader loader(URLRequest("app-storage:/a.js"));
  NetRecorder r(loader);
  loader.close();
  loop.drain();
  EXPECT_TRUE(r.log.empty());
  auto gone = std::make_unique<URLLoader>(URLRequest("app-storage:/a.js"));
  gone.reset();
  loop.drain();  // the read finishes for nobody
  EXPECT_TRUE(uncaught.empty());
}

// ---- the scripted transport itself ----------------------------------------

TEST_F(URLLoaderTest, ScriptedAnswersAreChosenByHandlerQueueAddressPrefixThenFallback) {
  http.setHandler([](const URLRequest& r) -> std::optional<Answer> {
    if (r.method == URLRequest::Method::Post) return Answer::ok("handled " + std::to_string(r.form.size()));
    // An empty optional passes the request on to the other rules, so this handler answers POST
    // requests alone.
    return std::nullopt;
  });
  http.once("http://h/a", Answer::ok("queued"));
  http.on("http://h/a", Answer::ok("exact"));
  http.onPrefix("http://h/", Answer::ok("short prefix"));
  // The longer matching prefix wins, although the shorter one was registered first.
  http.onPrefix("http://h/version.xml?", Answer::ok("long prefix"));
  struct Case {
    URLRequest request;
    std::string expected;
  };
  URLRequest post("http://h/a", URLRequest::Method::Post);
  post.addField("file", "x").addField("file", "y");
  // The order of the cases counts. The POST is taken by the handler and leaves the queued answer
  // in place, the first GET uses that answer up, and the second GET falls through to the exact
  // address.
  const Case cases[] = {
      {post, "handled 2"},
      {URLRequest("http://h/a"), "queued"},
      {URLRequest("http://h/a"), "exact"},
      {URLRequest("http://h/version.xml?1767225600000"), "long prefix"},
      {URLRequest("http://h/other"), "short prefix"},
      {URLRequest("http://elsewhere/"), "ioError 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.url);
    URLLoader loader(c.request);
    NetRecorder r(loader);
    loop.advance(0);
    EXPECT_EQ(r.errors.empty() ? loader.text() : r.errors[0].type() + " " + std::to_string(r.errors[0].errorID),
              c.expected);
  }
  // The POST and the two GETs make 3. The total of 6 below also includes the request that no rule
  // matched.
  EXPECT_EQ(http.count("http://h/a"), 3u);
  EXPECT_EQ(http.requests().size(), 6u);
}
