// The gzip loader, the static loader with its variant-then-plain attempts on
// the manual clock, and the single-file download into the storage root.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "platform/events/ErrorEvent.h"
#include "resources/CompressedURLLoader.h"
#include "resources/DownloadResourceCommand.h"
#include "resources/StaticURLLoader.h"
#include "support/NetRecorder.h"
#include "unit/resources/ResourceTestSupport.h"

using namespace vorn::resources;
using namespace vorn::platform;
using vorn::test::GzipMember;
using vorn::test::gzipped;
using vorn::test::NetRecorder;
using Answer = vorn::platform::testing::ScriptedHttpTransport::Answer;
using Lines = std::vector<std::string>;

namespace {

class CompressedLoadingTest : public vorn::test::ResourceTest {};

}  // namespace

// Runs each body through a fresh loader. The outcome is either a completion with the unpacked text
// already in bytes(), or one ioError with bytes() empty and no completion at all.
TEST_F(CompressedLoadingTest, CompressedLoaderUnpacksBeforeAnyListenerOrReplacesCompletionByAnError) {
  const std::string text = "{\"lib/a.png\":1}";
  struct Case {
    const char* what;
    std::string body;
    std::string expectedData;  // when it completes
    int errorID;               // 0: completes
  };
  // The first two bytes decide whether a body is treated as gzip. "x" cannot begin one and passes
  // through, while a lone 0x1f could, so like an empty response it fails with 2030. The body that
  // does not inflate states its length of 22, because the zero bytes in it would otherwise end the
  // literal early.
  const Case cases[] = {
      {"plain member", GzipMember{0, {}, {}, {}, text}.build(), text, 0},
      {"file name and comment", GzipMember{GZIP::FNAME | GZIP::FCOMMENT, {}, "a.js", "made by hand", text}.build(),
       text, 0},
      {"six-byte extra field", GzipMember{GZIP::FEXTRA, "abcdef", {}, {}, text}.build(), text, 0},
      {"header crc", GzipMember{GZIP::FHCRC, {}, {}, {}, text}.build(), text, 0},
      {"not gzip passes unchanged", "{\"x\":2}", "{\"x\":2}", 0},
      {"one byte that is not the magic", "x", "x", 0},
      {"reserved flag bit 5", GzipMember{0x20, {}, {}, {}, text}.build(), "", GZIPError::ERROR_ID},
      {"method other than deflate", "\x1f\x8b\x07" + GzipMember{0, {}, {}, {}, text}.build().substr(3), "",
       GZIPError::ERROR_ID},
      {"data that does not inflate", std::string("\x1f\x8b\x08\0\0\0\0\0\0\3\xff\xff\xff\xff\0\0\0\0\0\0\0\0", 22), "",
       GZIPError::ERROR_ID},
      {"empty response", "", "", 2030},
      {"only the first magic byte", "\x1f", "", 2030},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    http.on("http://h/a.js.gz", Answer::ok(c.body));
    CompressedURLLoader loader;
    // Even the highest priority an owner can ask for comes after unpacking.
    std::string seenFirst = "-";
    // This listener has the highest possible priority, so it would be the first to see packed
    // bytes if unpacking were itself just another completion listener ordered by priority.
    auto first = loader.listen(
        Event::COMPLETE, [&](Event&) { seenFirst = loader.bytes().toString(); }, false,
        std::numeric_limits<int>::max());
    NetRecorder r(loader);
    loader.load(URLRequest("http://h/a.js.gz"));
    // Advancing by 0 delivers the scripted answer without moving the clock.
    loop.advance(0);
    if (c.errorID == 0) {
      EXPECT_EQ(r.log.back(), "complete");
      EXPECT_EQ(seenFirst, c.expectedData);
      EXPECT_EQ(loader.bytes().toString(), c.expectedData);
    } else {
      EXPECT_EQ(seenFirst, "-") << "no listener hears of the completion";
      ASSERT_EQ(r.errors.size(), 1u);
      EXPECT_EQ(r.errors[0].type(), "ioError");
      EXPECT_EQ(r.errors[0].errorID, c.errorID);
      EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "complete"), 0);
      EXPECT_EQ(r.log.back().rfind("ioError", 0), 0u);
      EXPECT_EQ(loader.bytes().length(), 0u);
    }
  }
  // An error that a listener has received must not turn up as uncaught as well.
  EXPECT_TRUE(uncaught.empty());
}

TEST_F(CompressedLoadingTest, AMemberThatUnpacksPastTheLoadersBoundIsAnIOError) {
  // A thousand-fold member: 2 MiB from about 2 kB.
  http.on("http://h/a.js.gz", Answer::ok(GzipMember{0, {}, {}, {}, std::string(2u << 20, '{')}.build()));
  CompressedURLLoader loader;
  // The bound is 1 MiB and the member unpacks to 2 MiB. Going past it is reported with the same
  // error number as damaged data, and no partly unpacked bytes are left behind.
  loader.maxUnpacked = 1u << 20;
  NetRecorder r(loader);
  loader.load(URLRequest("http://h/a.js.gz"));
  loop.advance(0);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].errorID, GZIPError::ERROR_ID);
  EXPECT_EQ(loader.bytes().length(), 0u);
}

TEST_F(CompressedLoadingTest, StaticLoaderTakesTheVariantAndKeepsTheQueryBehindIt) {
  // The suffix belongs to the path, so it goes in front of the question mark: list.js?version=v7
  // is requested as list.js.gz?version=v7. Appending it to the whole address would change the
  // query instead.
  http.on("http://h/vorn/list.js.gz?version=v7", Answer::ok(gzipped("{\"a\":1}")));
  StaticURLLoader loader;
  NetRecorder r(loader);
  loader.load("http://h/vorn/list.js?version=v7");
  loop.advance(0);
  // A good variant ends the load, so the plain address is never asked.
  EXPECT_EQ(http.urls(), (Lines{"http://h/vorn/list.js.gz?version=v7"}));
  EXPECT_EQ(r.log, (Lines{"complete"}));
  EXPECT_EQ(loader.data, "{\"a\":1}");
  EXPECT_FALSE(loader.loading());
}

// With both addresses failing, requests go out at 0 ms for the variant and at 100, 200 and 300 ms
// for the plain address. The three failures before the last stay silent.
TEST_F(CompressedLoadingTest, StaticLoaderFallsBackToThePlainAddressEvery100Ms) {
  http.on("http://h/l.js.gz", Answer::withStatus(404));
  http.on("http://h/l.js", Answer::withStatus(503));
  StaticURLLoader loader;
  NetRecorder r(loader);
  loader.load("http://h/l.js");
  loop.advance(0);
  EXPECT_EQ(http.requests().size(), 1u);
  // Each plain attempt comes 100 ms after the failure before it, not sooner.
  for (std::size_t plain = 1; plain <= 3; ++plain) {
    // Stopping 1 ms short of the interval catches an attempt that comes too early; the next
    // millisecond must then trigger it.
    loop.advance(99);
    EXPECT_EQ(http.requests().size(), plain) << "attempt " << plain << " waits out the full 100 ms";
    loop.advance(1);
    EXPECT_EQ(http.requests().size(), plain + 1);
    EXPECT_EQ(http.urls().back(), "http://h/l.js");
  }
  ASSERT_EQ(r.errors.size(), 1u) << "only the fourth failure in all is reported";
  // The reported status is 503, from the last plain attempt, and not the variant's 404.
  EXPECT_EQ(r.errors[0].errorID, 503);
  EXPECT_NE(r.errors[0].text.find("HTTP status 503"), std::string::npos);
  // Leaves time for ten more intervals, to show that no retry is still pending after the error was
  // reported.
  loop.advance(1000);
  EXPECT_EQ(http.requests().size(), 4u);
  EXPECT_FALSE(loader.loading());
}

TEST_F(CompressedLoadingTest, StaticLoaderAnswersFromThePlainAddressAfterADamagedVariant) {
  // The variant arrives with status 200 but has a reserved flag bit set. Failing to unpack counts
  // like a failed request and leads on to the plain address.
  http.on("http://h/l.js.gz", Answer::ok(GzipMember{0x40, {}, {}, {}, "x"}.build()));
  // The once answer is used up by the first plain attempt at 100 ms, and the lasting one serves
  // the next at 200 ms. With the variant that makes three requests, although the clock runs on to
  // 300 ms.
  http.once("http://h/l.js", Answer::ioError());
  http.on("http://h/l.js", Answer::ok("\xEF\xBB\xBF{\"b\":1}"));
  StaticURLLoader loader;
  NetRecorder r(loader);
  loader.load("http://h/l.js");
  loop.advance(300);
  EXPECT_EQ(r.log, (Lines{"complete"}));
  // The three bytes EF BB BF in front of the answer are a UTF-8 byte order mark, and data comes
  // without them.
  EXPECT_EQ(loader.data, "{\"b\":1}");
  EXPECT_EQ(http.requests().size(), 3u);
}

// The suffix is recognised in the path even with a query behind it. There is no variant to try, so
// the first plain attempt goes out at once and the body is kept packed, just as the server sent
// it.
TEST_F(CompressedLoadingTest, StaticLoaderTriesAGzAddressOnlyPlainlyAndDoesNotUnpackIt) {
  const std::string member = gzipped("inside");
  http.once("http://h/f.gz?v=1", Answer::ioError());
  http.on("http://h/f.gz?v=1", Answer::ok(member));
  StaticURLLoader loader;
  NetRecorder r(loader);
  loader.load("http://h/f.gz?v=1");
  loop.advance(0);
  EXPECT_EQ(http.requests().size(), 1u);
  loop.advance(100);
  EXPECT_EQ(http.urls(), (Lines{"http://h/f.gz?v=1", "http://h/f.gz?v=1"}));
  EXPECT_EQ(r.log, (Lines{"complete"}));
  EXPECT_EQ(loader.data, member);

  StaticURLLoader failing;
  NetRecorder f(failing);
  http.on("http://h/g.gz", Answer::withStatus(500));
  failing.load("http://h/g.gz");
  loop.advance(1000);
  // Three attempts in all, at 0, 100 and 200 ms. An address that has a variant gets four, because
  // the variant comes on top of the same three plain ones.
  EXPECT_EQ(http.count("http://h/g.gz"), 3u);
  EXPECT_EQ(f.errors.size(), 1u);
}

TEST_F(CompressedLoadingTest, StaticLoaderSecurityErrorIsReportedAtOnceWithoutRetry) {
  http.on("https://h/l.js.gz", Answer::securityError());
  StaticURLLoader loader;
  NetRecorder r(loader);
  loader.load("https://h/l.js");
  // The time allows for all the retries, yet the variant's request stays the only one: a security
  // error ends the load without trying the plain address.
  loop.advance(1000);
  EXPECT_EQ(http.requests().size(), 1u);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].type(), "securityError");
  EXPECT_EQ(r.errors[0].errorID, 2048);
}

TEST_F(CompressedLoadingTest, StaticLoaderRefusesASecondLoadAndLeavesTheRunningOneAlone) {
  http.on("http://h/a.js.gz", Answer::withStatus(404));
  http.on("http://h/a.js", Answer::ok("A"));
  StaticURLLoader loader;
  NetRecorder r(loader);
  loader.load("http://h/a.js");
  // The refusal is thrown from load() itself, before the loop has run, and is not sent as an
  // event. Callers cannot learn of it through an error listener.
  EXPECT_THROW(loader.load("http://h/b.js"), IllegalOperationError);
  loop.advance(0);
  // Also while it waits for its next attempt.
  try {
    // The variant has failed and no request is running, but the loader still counts as busy until
    // its retry at 100 ms. The message names the address being loaded, not the refused one.
    loader.load("http://h/b.js");
    ADD_FAILURE() << "no error while waiting to retry";
  } catch (const IllegalOperationError& e) {
    EXPECT_NE(std::string(e.what()).find("http://h/a.js"), std::string::npos) << e.what();
  }
  // The first load finishes on its normal schedule, so the refused calls neither restarted its
  // timer nor replaced its address.
  loop.advance(100);
  EXPECT_EQ(r.log, (Lines{"complete"}));
  EXPECT_EQ(loader.data, "A");
  EXPECT_EQ(http.count("http://h/b.js"), 0u);
  EXPECT_EQ(http.count("http://h/b.js.gz"), 0u);
  // Once done, it loads again.
  http.on("http://h/b.js.gz", Answer::ok(gzipped("B")));
  loader.load("http://h/b.js");
  loop.advance(0);
  EXPECT_EQ(loader.data, "B");
}

TEST_F(CompressedLoadingTest, StaticLoaderCloseEndsEverythingQuietly) {
  http.on("http://h/a.js.gz", Answer::withStatus(404));
  http.on("http://h/a.js", Answer::ok("A"));
  StaticURLLoader loader;
  NetRecorder r(loader);
  loader.data = "old";
  loader.load("http://h/a.js");
  loop.advance(0);
  // Closed between the variant's 404 and the plain attempt due at 100 ms, so close() has to cancel
  // a waiting timer and not just a running request.
  loader.close();
  // Neither the earlier "old" nor any answer survives close(): data is empty again.
  EXPECT_EQ(loader.data, "");
  loop.advance(1000);
  EXPECT_EQ(http.requests().size(), 1u);
  // No completion and no error is sent, so an owner that waits for one of them must not count on
  // it after calling close().
  EXPECT_TRUE(r.log.empty());
}

TEST_F(CompressedLoadingTest, DownloadAddressIsExactOrCarriesAFreshTime) {
  auto plain = DownloadResourceCommand::create("lib/a.1.png", "http://h/vorn/");
  EXPECT_EQ(plain->requestUrl(), "http://h/vorn/lib/a.1.png");
  auto busted = DownloadResourceCommand::create("rewriterMobile.js", "http://h/vorn/");
  busted->uncache = true;
  const std::string first = busted->requestUrl();
  // The time is read when requestUrl() is called, not when the command is created. That is why one
  // millisecond later the same command gives another address.
  EXPECT_EQ(first, "http://h/vorn/rewriterMobile.js?time=" + std::to_string(calendarTime()));
  loop.advance(1);
  EXPECT_NE(busted->requestUrl(), first);
  // The suffix goes before the added query, as it does in the static loader.
  busted->gz = true;
  EXPECT_EQ(busted->requestUrl().rfind("http://h/vorn/rewriterMobile.js.gz?time=", 0), 0u);
}

TEST_F(CompressedLoadingTest, DownloadWritesBelowTheStorageRootOrTheCacheDirectory) {
  http.on("http://h/vorn/lib/a.1.png", Answer::ok("PNG"));
  http.on("http://h/vorn/lib/b.2.js.gz", Answer::ok(gzipped("unpacked")));
  auto a = DownloadResourceCommand::create("lib/a.1.png", "http://h/vorn/");
  bool done = false;
  // done becomes true only if the completion carries no result; the content is to be found in the
  // written file.
  a->onComplete([&](CommandEvent& e) { done = !e.result.has_value(); });
  a->execute();
  loop.advance(0);
  EXPECT_TRUE(done);
  EXPECT_EQ(vorn::test::readFile(storage("lib/a.1.png")), "PNG");

  auto b = DownloadResourceCommand::create("lib/b.2.js", "http://h/vorn/");
  // gz changes what is requested, not what is stored: the address ends in .gz, while the file
  // keeps the name b.2.js and holds the unpacked text.
  b->gz = true;
  // The cache directory takes the place of the storage root for this command, so no second copy
  // may appear below storage.
  b->useCacheDirectory = true;
  b->execute();
  loop.advance(0);
  EXPECT_EQ(b->state(), AsyncCommand::State::Completed);
  EXPECT_EQ(vorn::test::readFile(cache("lib/b.2.js")), "unpacked");
  EXPECT_FALSE(std::filesystem::exists(storage("lib/b.2.js")));
}

TEST_F(CompressedLoadingTest, FailedDownloadKeepsTheOldFileAndSaysWhy) {
  vorn::test::writeFile(storage("lib/a.1.png"), "old");
  http.on("http://h/vorn/lib/a.1.png", Answer::withStatus(404));
  auto a = DownloadResourceCommand::create("lib/a.1.png", "http://h/vorn/");
  std::string reason;
  // The reason is the command's name followed by the text of the error event, so the status can be
  // found in it as errorID=404.
  a->onFail([&](CommandEvent& e) { reason = e.reason; });
  a->execute();
  loop.advance(0);
  EXPECT_EQ(reason.rfind("DownloadResourceCommand [IOErrorEvent type=\"ioError\"", 0), 0u) << reason;
  EXPECT_NE(reason.find("errorID=404"), std::string::npos) << reason;
  EXPECT_TRUE(console.contains("DownloadResourceCommand.loader_errorHandler:"));
  // The existing file may be replaced only by a complete answer. Opening it for writing before the
  // request had succeeded would lose "old" here.
  EXPECT_EQ(vorn::test::readFile(storage("lib/a.1.png")), "old");

  // A damaged gzip variant is an I/O error like any other.
  http.on("http://h/vorn/c.js.gz", Answer::ok("\x1f\x8b\x08\x20garbage"));
  auto c = DownloadResourceCommand::create("c.js", "http://h/vorn/");
  c->gz = true;
  c->execute();
  loop.advance(0);
  EXPECT_EQ(c->state(), AsyncCommand::State::Failed);
  EXPECT_NE(c->failReason().find("errorID=2058"), std::string::npos) << c->failReason();
  // The response itself succeeded, so this shows that nothing is written until unpacking has
  // succeeded too.
  EXPECT_FALSE(std::filesystem::exists(storage("c.js")));
}

TEST_F(CompressedLoadingTest, UnsafePathsAreRefusedBeforeAnythingIsRequested) {
  // These cover climbing out with "..", also from the middle of a path, an absolute path, a
  // backslash, an empty path, an empty segment and a control character.
  for (const std::string bad : {"../outside.js", "/etc/passwd", "lib/../../x", "a\\b", "", "lib//a", "a\nb"}) {
    SCOPED_TRACE(bad);
    auto c = DownloadResourceCommand::create(bad, "http://h/vorn/");
    c->execute();
    loop.advance(0);
    // execute() does not throw for such a path. The command ends as Failed with a reason, so
    // callers handle it like a failed download.
    EXPECT_EQ(c->state(), AsyncCommand::State::Failed);
    EXPECT_EQ(c->failReason().rfind("DownloadResourceCommand unsafe path", 0), 0u) << c->failReason();
  }
  // Checked after the whole loop, so one request from any of the paths would fail the test: the
  // path is judged before the network is used.
  EXPECT_TRUE(http.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "outside.js"));
}
