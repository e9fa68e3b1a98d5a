/*
 * Drives one tar bundle download on a hand-stepped clock and checks when it ends, with what count
 * and which statistics. A scripted HTTP answer delivers archive bytes, the command parses them as
 * they arrive and sends an event per entry, and listeners in the fixture collect names and
 * completions for the tests to compare. Nothing happens until the loop is advanced, so answers
 * must be scripted first and times are exact to the millisecond. Server errors, time-outs and
 * stops alike end in a completion rather than a failure; the remaining total and the statistics
 * tell them apart.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/commands/SequenceCommand.h"
#include "platform/testing/ScriptedHttpTransport.h"
#include "resources/update/DownloadAndParseTarCommand.h"
#include "resources/update/UpdateStats.h"
#include "resources/tar/StreamTarParser.h"
#include "resources/tar/TarParserEvent.h"
#include "support/TestSupport.h"
#include "TarFixtures.h"

using namespace vorn::resources;
using vorn::platform::CommandEvent;
using vorn::platform::URLRequest;
using vorn::platform::testing::ScriptedHttpTransport;
using Answer = ScriptedHttpTransport::Answer;
namespace tar = vorn::test::tar;

namespace {

const std::string kBundle = "http://game.test/bundle";

// Scripted answers carry strings, and building from the iterator range keeps the zero bytes that
// tar padding is full of.
std::string text(const tar::Bytes& b) { return std::string(b.begin(), b.end()); }

// An archive of the given names, each with its own content.
tar::Bytes archive(const std::vector<std::string>& names, bool closed = true) {
  // Content grows by 200 bytes a file, so entries have different lengths: 500, 700, 900 and so on.
  // With closed false the end block is left off, and the parser can never tell that the archive is
  // over.
  tar::Bytes a;
  std::uint8_t seed = 1;
  for (const auto& n : names) tar::addFile(a, n, tar::content(300 + 200 * seed, seed)), ++seed;
  if (closed) tar::addEnd(a);
  return a;
}

// Splits bytes into pieces of n.
std::vector<std::string> pieces(const tar::Bytes& b, std::size_t n) {
  std::vector<std::string> out;
  // The last piece is cut to what remains: 5120 bytes in pieces of 700 give seven full pieces and
  // one of 220. Pieces ignore tar's 512-byte blocks, so headers and contents get split between
  // arrivals.
  for (std::size_t i = 0; i < b.size(); i += n) out.push_back(text(tar::Bytes(b.begin() + i, b.begin() + std::min(b.size(), i + n))));
  return out;
}

// Records what a command reports, so that a test need only script an answer, advance the loop and
// compare. The lists and counters belong to the fixture and not to one command: a test that runs
// several commands must clear them in between.
class TarDownloadTest : public vorn::test::LoopTest {
 protected:
  TarDownloadTest() {
    // The hook is static and holds this, so the destructor has to clear it; otherwise a later
    // report would write into a destroyed fixture.
    UpdateStats::setHook([this](const std::string& a) { stats.push_back(a); });
  }
  ~TarDownloadTest() override {
    UpdateStats::setHook({});
  }

  std::shared_ptr<DownloadAndParseTarCommand> make(std::vector<std::string> names) {
    auto c = std::make_shared<DownloadAndParseTarCommand>(kBundle, std::move(names));
    // Watching starts before the test can add its own listeners. Listeners that look at
    // parsed.size() rely on this, as the current entry is already recorded when they run.
    watch(*c);
    return c;
  }
  void watch(DownloadAndParseTarCommand& c) {
    c.addTypedListener<TarParserEvent>(TarParserEvent::FILE_PARSED, [this](TarParserEvent& e) {
      parsed.push_back(e.file()->name);
    });
    // The command is captured by reference: a shared pointer held in its own listener would keep
    // it alive. finished() is sampled inside the report because its value there differs from the
    // one afterwards.
    c.onComplete([this, &c](CommandEvent&) {
      ++completions;
      finishedDuringReport.push_back(c.finished());
    });
    c.onFail([this](CommandEvent&) { ++failures; });
  }

  ScriptedHttpTransport http;
  std::vector<std::string> stats;
  std::vector<std::string> parsed;
  std::vector<bool> finishedDuringReport;
  int completions = 0;
  int failures = 0;
};

TEST_F(TarDownloadTest, PostsOneFileFieldPerNameInOrderIncludingNamesAddedBeforeExecute) {
  auto names = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"b.swf", "a/x.png"});
  // The command takes the shared list itself, so names pushed after construction still count. The
  // total is set by execute(), before the loop has run at all.
  auto c = std::make_shared<DownloadAndParseTarCommand>(kBundle, names);
  names->push_back("a/x.png");  // a repeated name is sent again, as asked
  names->push_back("z.mp3");
  http.on(kBundle, Answer::ok(text(archive({}))));
  c->execute();
  EXPECT_EQ(c->total, 4);
  loop.advance(0);
  ASSERT_EQ(http.requests().size(), 1u);
  const URLRequest& r = http.requests()[0];
  EXPECT_EQ(r.method, URLRequest::Method::Post);
  EXPECT_EQ(r.url, kBundle);
  std::vector<std::pair<std::string, std::string>> want = {
      {"file", "b.swf"}, {"file", "a/x.png"}, {"file", "a/x.png"}, {"file", "z.mp3"}};
  EXPECT_EQ(r.form, want);
}

TEST_F(TarDownloadTest, CompleteArchiveEndsAtItsEndBlockBeforeTheResponseEnds) {
  auto c = make({"one", "two", "three"});
  // The three entries take 1024, 1536 and 1536 bytes and the end 1024, in all 5120. That makes
  // eight pieces 10 ms apart, so everything is in after about 80 ms while the response stays open
  // until much later.
  http.on(kBundle, Answer::pieces(pieces(archive({"one", "two", "three"}), 700), 10).endingAfter(30000));
  c->execute();
  loop.advance(1000);
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(c->finished());
  // total starts at the number of names asked for and drops by one with each entry passed on: 3 to
  // 0 here.
  EXPECT_EQ(c->total, 0);
  EXPECT_EQ(parsed, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(finishedDuringReport, std::vector<bool>{false});  // set only after the report went out
  EXPECT_TRUE(stats.empty());
  // The response still under way was closed: nothing more arrives.
  EXPECT_EQ(http.activeTransfers(), 0u);
  // Goes past both the scripted end of the response and the 60 s time-out, either of which could
  // have caused a second report.
  loop.advance(120000);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(failures, 0);
}

TEST_F(TarDownloadTest, ArchiveParsedAfterTheResponseCompletedStillEndsTheCommand) {
  // With the throttle on, a long run of entries in one arrival is spread over
  // frames, so the end block is read after the response has completed.
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("f" + std::to_string(i));
  auto c = make(names);
  c->checkRecursive = true;
  http.on(kBundle, Answer::ok(text(archive(names))));
  c->execute();
  loop.advance(0);
  EXPECT_TRUE(console.contains("StreamTarLoader.stream_completeHandler"));
  EXPECT_EQ(completions, 0);
  EXPECT_LT(parsed.size(), names.size());
  // The frame count is bounded so that a command that never ends fails the test instead of hanging
  // it.
  for (int i = 0; i < 10 && completions == 0; ++i) loop.stepFrame();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(parsed, names);
  EXPECT_EQ(c->total, 0);
  EXPECT_TRUE(stats.empty());
}

TEST_F(TarDownloadTest, ArchiveCutShortWaitsForTheTimeOutAndCountsWhatIsMissing) {
  auto full = archive({"a", "b", "c", "d"});
  // "a" takes 512 + 500 + 12 bytes, "b" 512 + 700 + 324; the cut falls in
  // the content of "c".
  std::size_t cut = 1024 + 1536 + 612;
  auto c = make({"a", "b", "c", "d"});
  // The cut leaves "c" its 512-byte header and 100 of its 900 content bytes. Only whole entries
  // are passed on, so "c" is not reported and the total stops at 4 - 2 = 2.
  http.on(kBundle, Answer::ok(text(tar::Bytes(full.begin(), full.begin() + cut))).after(500));
  c->execute();
  loop.advance(500);  // open and every byte, then the response completes
  EXPECT_EQ(parsed, (std::vector<std::string>{"a", "b"}));
  loop.advance(59999);
  EXPECT_EQ(completions, 0) << "the time-out counts from the last arrival, not from execute()";
  // The last bytes came at 500 ms and the default time-out is 60000 ms, so it fires at exactly
  // 60500. The completed response does not end the command; only the end block or the time-out
  // does.
  loop.advance(1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(c->total, 2);
  EXPECT_EQ(stats, std::vector<std::string>{UpdateStats::TAR_TIMEOUT_ERROR});
  EXPECT_TRUE(console.contains("StreamTarLoader.timeOutHandler"));
}

TEST_F(TarDownloadTest, TimeOutIsRestartedByEveryArrivalButNotByTheOpenNotice) {
  struct Case {
    const char* what;
    Answer answer;
    std::int64_t endsAt;  // when the time-out fires, from execute()
    int total;
  };
  // Without the end block even the case that delivers both entries has to be ended by the
  // time-out.
  auto open = archive({"x", "y"}, false);
  // The open archive is 1024 + 1536 = 2560 bytes, five pieces of 512. They arrive from 50 s to 250
  // s, each within 60 s of the one before, so that case ends at 310 s with nothing missing. The
  // late opening at 40 s brings no bytes and leaves the deadline at 60 s.
  std::vector<Case> cases = {
      {"silent server", Answer::never(), 60000, 2},
      {"opens late, sends nothing", Answer::ok("").stalling().after(40000), 60000, 2},
      {"a piece every 50 s", Answer::pieces(pieces(open, 512), 50000).stalling(),
       50000 * static_cast<std::int64_t>(pieces(open, 512).size()) + 60000, 0},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    ScriptedHttpTransport local;
    local.on(kBundle, k.answer);
    completions = 0;
    stats.clear();
    // The loop's clock runs on from case to case, so times are measured from each start.
    std::int64_t start = loop.now();
    auto c = make({"x", "y"});
    // The inactivity time-out alone: the rate floor would end the trickle first.
    c->limits.minBytesPerSecond = 0;
    c->execute();
    loop.advance(k.endsAt - 1);
    EXPECT_EQ(completions, 0);
    loop.advance(1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(loop.now() - start, k.endsAt);
    EXPECT_EQ(c->total, k.total);
    EXPECT_EQ(stats, std::vector<std::string>{UpdateStats::TAR_TIMEOUT_ERROR});
  }
}

TEST_F(TarDownloadTest, AHeldDownloadPassesNothingOnAndNeverTimesOutUntilReleased) {
  auto a = archive({"a.png", "b.png", "c.png"}, false);
  http.on(kBundle, Answer::pieces(pieces(a, 400), 10).stalling());
  auto c = make({"a.png", "b.png", "c.png"});
  c->timeOutDelay = 1000;
  c->addTypedListener<TarParserEvent>(TarParserEvent::FILE_PARSED, [&](TarParserEvent&) {
    // True only for the first entry. After the release the size is 2 and then 3, so the download
    // is not held again.
    if (parsed.size() == 1) c->hold();  // the owner is behind after the first entry
  });
  c->execute();
  // Five times the time-out set above. The 4096 bytes are all in after about 110 ms, the first
  // entry completing with the third piece.
  loop.advance(5000);
  // Held from the first entry on: the rest arrived and waits, and the
  // owner's pause is not the server's silence.
  EXPECT_EQ(parsed, (std::vector<std::string>{"a.png"}));
  EXPECT_TRUE(c->held());
  EXPECT_FALSE(c->finished());
  EXPECT_TRUE(stats.empty());
  c->release();
  // Checked without advancing the loop: release() itself hands on the waiting entries before it
  // returns.
  EXPECT_EQ(parsed, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  // The archive never ends: the time-out counts from the release.
  loop.advance(999);
  EXPECT_FALSE(c->finished());
  loop.advance(1);
  EXPECT_TRUE(c->finished());
  EXPECT_EQ(stats, (std::vector<std::string>{UpdateStats::TAR_TIMEOUT_ERROR}));
  EXPECT_EQ(c->total, 0);
}

TEST_F(TarDownloadTest, WithoutTimeOutOnlyStopEndsAStalledDownload) {
  auto c = make({"x"});
  // A delay of 0 turns the inactivity time-out off. The rate floor does not step in either,
  // because its window opens with the first byte and none comes.
  c->timeOutDelay = 0;
  http.on(kBundle, Answer::never());
  c->execute();
  loop.advance(10 * 60000);
  EXPECT_EQ(completions, 0);
  c->stop();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(c->total, 1);
  EXPECT_TRUE(stats.empty());
}

TEST_F(TarDownloadTest, EntriesNotAskedForArePassedOnAndLowerTotalBelowZero) {
  auto c = make({"asked"});
  http.on(kBundle, Answer::ok(text(archive({"asked", "extra1", "extra2"}))));
  c->execute();
  loop.advance(0);
  EXPECT_EQ(parsed, (std::vector<std::string>{"asked", "extra1", "extra2"}));
  // One name asked for and three entries passed on give 1 - 3 = -2. Code that reads total must not
  // take zero as the sign of completion, nor assume it cannot go negative.
  EXPECT_EQ(c->total, -2);
  EXPECT_EQ(completions, 1);
}

TEST_F(TarDownloadTest, StreamErrorsEndTheDownloadAtOnceWithoutTimeOutStatistics) {
  struct Case {
    const char* what;
    Answer answer;
  };
  std::vector<Case> cases = {
      {"server error", Answer::withStatus(500, "no")},
      {"refused", Answer::ioError()},
      {"reset after a part", Answer::cutShort(text(archive({"p"}, false)), 100000)},
      {"TLS failure", Answer::securityError()},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    ScriptedHttpTransport local;
    local.on(kBundle, k.answer);
    completions = 0;
    parsed.clear();
    console.clear();
    auto c = make({"p", "q"});
    c->execute();
    loop.advance(0);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(failures, 0);
    // The reset may come after "p" was passed on, so the expected total follows from what was
    // parsed instead of being fixed per case.
    EXPECT_EQ(c->total, 2 - static_cast<int>(parsed.size()));
    EXPECT_TRUE(console.contains("StreamTarLoader.stream_errorHandler"));
    // stats is not cleared between the cases, so this holds for all those run so far.
    EXPECT_TRUE(stats.empty());
  }
}

TEST_F(TarDownloadTest, StopBeforeOpenEndsAtOnceAndASecondStopReportsAgain) {
  auto c = make({"a", "b"});
  http.on(kBundle, Answer::ok(text(archive({"a", "b"}))).after(100));
  c->execute();
  loop.advance(50);
  c->stop();
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(c->finished());
  EXPECT_EQ(c->total, 2);
  EXPECT_EQ(http.activeTransfers(), 0u);
  loop.advance(120000);
  EXPECT_TRUE(parsed.empty());
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(stats.empty());

  // stop() on a finished command sends the completion again and logs a line. Owners that count
  // completions have to allow for this.
  c->stop();
  EXPECT_EQ(completions, 2);
  EXPECT_TRUE(console.contains("!!!!!!!!!!!!!! упячка DownloadAndParseTarCommand.finish(complete)"));
  EXPECT_EQ(failures, 0);
}

TEST_F(TarDownloadTest, StopFromAFileListenerEndsBeforeTheNextEntry) {
  auto c = make({"a", "b", "c"});
  // All the bytes are already in when the first entry is reported, so stop() is called from inside
  // the parsing. The entry in hand counts, 3 - 1 = 2, and those behind it are dropped without an
  // exception.
  c->addTypedListener<TarParserEvent>(TarParserEvent::FILE_PARSED, [&](TarParserEvent&) { c->stop(); });
  http.on(kBundle, Answer::ok(text(archive({"a", "b", "c"}))));
  c->execute();
  loop.advance(0);
  EXPECT_EQ(parsed, std::vector<std::string>{"a"});
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(c->total, 2);
  EXPECT_TRUE(uncaught.empty());
}

TEST_F(TarDownloadTest, EmptyListStillRequestsAndEndsWithTotalZero) {
  // The total is zero from the start, yet that does not end the command: the request still goes
  // out and the end block finishes it.
  auto c = make({});
  http.on(kBundle, Answer::ok(text(archive({}))));
  c->execute();
  loop.advance(0);
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_TRUE(http.requests()[0].form.empty());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(c->total, 0);
}

TEST_F(TarDownloadTest, ASequenceMovesOnPastADownloadStoppedBeforeItsTurnWithoutRequestingIt) {
  const std::string second = "http://game.test/bundle?2";
  auto a = make({"a"});
  auto b = std::make_shared<DownloadAndParseTarCommand>(second, std::vector<std::string>{"b"});
  int bReports = 0;
  b->onComplete([&](CommandEvent&) { ++bReports; });
  http.on(kBundle, Answer::ok(text(archive({"a"}))).after(10));
  auto seq = std::make_shared<vorn::platform::SequenceCommand>();
  seq->add(a);
  seq->add(b);
  int seqDone = 0;
  seq->onComplete([&](CommandEvent&) { ++seqDone; });
  seq->execute();
  b->stop();  // not yet run: ends, nobody in the sequence waits for it
  EXPECT_EQ(bReports, 1);
  EXPECT_EQ(seqDone, 0);
  // The first download ends here and the sequence runs the second. Being finished already, it
  // reports completion again instead of sending a request, and that second report is what lets the
  // sequence move on.
  loop.advance(10);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(bReports, 2);
  EXPECT_EQ(seqDone, 1);
  EXPECT_EQ(http.count(second), 0u);
}

}  // namespace

namespace {

// Size-0 headers (directories) without end: each is 512 bytes of nothing.
std::vector<std::string> endlessHeaders(std::size_t n) {
  std::vector<std::string> out;
  // Every header is a piece of its own, so the bytes arrive in steps of 512 and entries keep
  // coming without any content.
  for (std::size_t i = 0; i < n; ++i) out.push_back(text(tar::header("d" + std::to_string(i) + "/", tar::octalSize(0), '5')));
  return out;
}

TEST_F(TarDownloadTest, ArchivesThatNeverEndAreEndedByWhatWasAskedForAndByTheRateFloor) {
  // The size field is octal and reads as 4294967295 bytes, far above the entry limit of 20000 set
  // below, so the entry is refused.
  tar::Bytes lying = tar::header("x", "37777777777");  // claims 4 GiB
  tar::Bytes junk = tar::content(400 * 1024, 9);
  lying.insert(lying.end(), junk.begin(), junk.end());
  auto slow = archive({"x"}, true);
  struct Case {
    const char* what;
    Answer answer;
    std::int64_t endsBy;      // at the latest, from execute()
    std::string line;         // what the log says
    std::size_t refused = 0;  // "fileRefused" passed on
  };
  // The budget of 31232 bytes is 61 headers, so the 62nd passes it after about 62 ms; in pieces of
  // 8192 the fourth does, at 32768. The trickle gets bytes at 50 s and 100 s, too often for the
  // inactivity time-out, so the rate floor ends it.
  std::vector<Case> cases = {
      {"endless empty headers", Answer::pieces(endlessHeaders(4000), 1).stalling(), 100,
       "the response is past the 31232 bytes the files asked for could need"},
      {"a size field of 4 GiB", Answer::pieces(pieces(lying, 8192), 1).stalling(), 100,
       "the response is past the 31232 bytes the files asked for could need", 1},
      // The first byte at 50 s starts the window; 2 bytes by 110 s.
      {"a byte every 50 s", Answer::pieces(pieces(slow, 1), 50000).stalling(), 110000,
       "2 bytes in 60000 ms, below 512 bytes a second"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    ScriptedHttpTransport local;
    local.on(kBundle, k.answer);
    completions = 0;
    stats.clear();
    console.clear();
    std::size_t refused = 0;
    auto c = make({"x"});
    c->entryLimit = [](std::string_view) -> std::uint64_t { return 20000; };
    auto r = c->listen(TarParserEvent::FILE_REFUSED, [&](vorn::platform::Event&) { ++refused; });
    const std::int64_t start = loop.now();
    c->execute();
    // The limit of 20000 is rounded up to whole tar blocks, 40 times 512 or 20480, with 512 for
    // the header and 10240 besides.
    EXPECT_EQ(c->byteBudget(), 10240u + 512u + 20480u);
    loop.advance(k.endsBy - 1);
    // For the budget cases endsBy is only an upper bound and they are over well before it; the
    // rate floor fires at exactly 110 s, so one millisecond earlier nothing may have ended.
    EXPECT_EQ(completions, k.endsBy > 1000 ? 0 : 1);
    loop.advance(1);
    EXPECT_EQ(completions, 1);
    EXPECT_LE(loop.now() - start, k.endsBy);
    EXPECT_EQ(stats, std::vector<std::string>{UpdateStats::TAR_TIMEOUT_ERROR});
    EXPECT_TRUE(console.contains("StreamTarLoader.timeOutHandler"));
    EXPECT_TRUE(console.contains(k.line));
    EXPECT_EQ(refused, k.refused);
    // No entry was passed on in any case, and a refused one does not lower the total.
    EXPECT_EQ(c->total, 1);
    // Closed, and nothing of it is left to fire.
    EXPECT_EQ(local.activeTransfers(), 0u);
    EXPECT_EQ(loop.pendingTimers(), 0u);
    loop.advance(200000);
    EXPECT_EQ(completions, 1);
  }
}

TEST_F(TarDownloadTest, ASlowButSteadyDownloadAndAHeldOneAreNotCutByTheRateFloor) {
  {
    // Held by its owner for five minutes with the server's bytes waiting:
    // our pause is not the server's slowness.
    ScriptedHttpTransport local;
    local.on(kBundle, Answer::pieces(pieces(archive({"a", "b"}), 300), 10));
    auto c = make({"a", "b"});
    auto h = c->listen(TarParserEvent::FILE_PARSED, [&](vorn::platform::Event&) {
      if (parsed.size() == 1) c->hold();
    });
    c->execute();
    loop.advance(300000);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(stats.empty());
    c->release();
    loop.advance(1000);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(c->total, 0);
    EXPECT_TRUE(stats.empty());
    // The second download reports into the same fixture, which must start from zero again.
    completions = 0;
    parsed.clear();
  }
  // 4 kB a second, above the 512 floor, for longer than three windows.
  tar::Bytes a = archive({"x"}, false);
  tar::Bytes big = tar::content(800 * 1024, 5);
  tar::addFile(a, "y", big);
  tar::addEnd(a);
  http.on(kBundle, Answer::pieces(pieces(a, 4096), 1000));
  auto c = make({"x", "y"});
  c->execute();
  // 1024 bytes for "x", 819712 for "y" and 1024 for the end make 821760, or 201 pieces at one a
  // second. The download thus lasts 201 s, more than three windows of 60 s.
  loop.advance(1000 * static_cast<std::int64_t>(pieces(a, 4096).size()) + 10);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(c->total, 0);
  EXPECT_TRUE(stats.empty());
  EXPECT_GT(loop.now(), 3 * 60000);
}

}  // namespace
