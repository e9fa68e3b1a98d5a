/*
 * Runs start-up commands against a temporary application directory and a scripted HTTP transport,
 * on a loop whose time moves only when a test advances it. A typical test makes a PreloadContext,
 * executes a command on it, turns the loop until the command has ended, and checks the state, the
 * context and the log. The configuration and version commands complete even after their last
 * attempt fails, so there the context and the log tell success from failure. The module command
 * and a command that times out end as Failed instead.
 */
#include <gtest/gtest.h>

#include <set>

#include "commerce/stats/StatManager.h"
#include "platform/fs/FileSystem.h"
#include "platform/modules/ClassSpace.h"
#include "platform/store/LocalStore.h"
#include "platform/testing/ScriptedHttpTransport.h"
#include "platform/values/Xml.h"
#include "core/AbstractPreloadContextCommand.h"
#include "startup/LoadAndParseConfigCommand.h"
#include "gamemodule/LoadSWFCommand.h"
#include "startup/LoadVersionCommand.h"
#include "support/TestSupport.h"

using namespace vorn;
using platform::AsyncCommand;
using platform::FileSystem;
using Answer = platform::testing::ScriptedHttpTransport::Answer;
using core::PreloadContext;

namespace {

// kVersionPrefix follows from these values: the default shard w1 goes in front of the domain's
// host, and serverPath comes after it. A change here must be matched there, or the scripted
// answers no longer fit the requests.
constexpr const char* kConfig =
    "<config><serverPath>/vorn/</serverPath><authPage>/mobile/index.html</authPage>"
    "<domain>https://vornzone.example</domain><defaultShard>w1</defaultShard>"
    "<rewriterUrl>/vorn/rewriterMobile.js</rewriterUrl><googleId>gid</googleId></config>";
constexpr const char* kVersionPrefix = "https://w1.vornzone.example/vorn/version.xml?";

class StartupCommandsTest : public test::LoopTest {
 protected:
  StartupCommandsTest() {
    FileSystem::setApplicationDirectory(dir / "app");
    FileSystem::setStorageRoot(dir / "storage");
    // The font module test copies a file into this directory, and copy_file does not create
    // missing parents.
    std::filesystem::create_directories(dir / "app");
    platform::LocalStore::setDirectory(dir / "store");
  }
  // The body runs before the members are destroyed, so the store is closed while dir, which holds
  // its files, still exists.
  ~StartupCommandsTest() override {
    commerce::StatManager::resetForTesting();
    platform::LocalStore::closeAll();
  }

  // Parses kConfig straight into a context, so the version tests need neither a configuration file
  // nor the command that reads it.
  std::shared_ptr<PreloadContext> configured() {
    auto c = std::make_shared<PreloadContext>();
    c->parseXML(*platform::parseXml(kConfig));
    return c;
  }
  // Runs the loop until the command reported (file loads answer on later
  // turns, HTTP answers on timers).
  void runUntilEnded(const std::shared_ptr<AsyncCommand>& cmd) {
    // At most 200 turns of 1 ms, so a command that does not end shows up in the caller's state
    // check and does not hang the run. All four attempts, with whatever lies between them, have to
    // fit into these 200 ms.
    for (int i = 0; i < 200 && !cmd->ended(); ++i) loop.advance(1);
  }
  bool logged(const std::string& text) const { return console.contains(text); }

  test::TempDir dir;
  platform::testing::ScriptedHttpTransport http;
};

}  // namespace

TEST_F(StartupCommandsTest, ConfigurationIsReadFromTheApplicationDirectory) {
  test::writeFile(dir / "app/mobile-config.xml", kConfig);
  auto ctx = std::make_shared<PreloadContext>();
  auto cmd = std::make_shared<startup::LoadAndParseConfigCommand>(ctx);
  cmd->execute();
  runUntilEnded(cmd);
  ASSERT_EQ(cmd->state(), AsyncCommand::State::Completed);
  // The result carries the very context the command was given, not a copy.
  EXPECT_EQ(core::AbstractPreloadContextCommand::contextOf(cmd->result()), ctx);
  EXPECT_EQ(ctx->serverPath(), "https://w1.vornzone.example/vorn/");
  EXPECT_EQ(cmd->attempts(), 1);
  EXPECT_TRUE(logged("LoadAndParseConfigCommand.loadCompleteHandler(event)"));
  EXPECT_TRUE(logged("action=serverConfigLoaded"));
  EXPECT_TRUE(http.requests().empty());
}

// Elements nested depth deep around one text.
std::string deepXml(std::size_t depth) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "<e>";
  s += "1.2";
  for (std::size_t i = 0; i < depth; ++i) s += "</e>";
  return s;
}

TEST_F(StartupCommandsTest, AConfigurationThatCannotBeReadCompletesAfterFourAttemptsWithoutADomain) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file
    const char* why;
  };
  // An empty text and no text differ: "" writes a file of zero length, while nullopt writes none,
  // so the first fails in parsing and the second in loading.
  const Case cases[] = {
      {"missing", std::nullopt, "LoadAndParseConfigCommand.loadingErrorHandler:["},
      {"empty", "", "not well-formed XML"},
      {"cut off", "<config><domain>https://vornzone.example</domain>", "not well-formed XML"},
      {"two roots", "<a/><b/>", "not well-formed XML"},
      // Deep enough to run a recursive text reader off the stack.
      {"nested", "<config><domain>" + deepXml(300000) + "</domain></config>", "XML nested deeper than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log must start empty in each round, or a line from the case before could satisfy the
    // checks below.
    console.clear();
    // Takes away the file of the round before; remove() does not treat an absent file as an error,
    // which the first round relies on.
    std::filesystem::remove(dir / "app/mobile-config.xml");
    if (c.content) test::writeFile(dir / "app/mobile-config.xml", *c.content);
    auto ctx = std::make_shared<PreloadContext>();
    auto cmd = std::make_shared<startup::LoadAndParseConfigCommand>(ctx);
    cmd->execute();
    runUntilEnded(cmd);
    // Running out of attempts does not fail the command. It completes, and the context left
    // without a domain carries the outcome to whoever comes next.
    ASSERT_EQ(cmd->state(), AsyncCommand::State::Completed);
    EXPECT_EQ(cmd->attempts(), 4);
    EXPECT_FALSE(ctx->domain());
    EXPECT_TRUE(logged("LoadAndParseConfigCommand.loadingErrorHandler:"));
    EXPECT_TRUE(logged(c.why));
    EXPECT_TRUE(logged("action=serverConfigError"));
    EXPECT_FALSE(logged("action=serverConfigLoaded"));
  }
}

TEST_F(StartupCommandsTest, VersionIsTheRootTextAsItIsWithAFreshTimeOnEveryRequest) {
  http.onPrefix(kVersionPrefix, Answer::ok("<version>2.14.1-b7 </version>"));
  // Moves the clock away from its start before the request, so a query built from a fixed start
  // time would not match: 1767225600000 + 5000 is 1767225605000.
  loop.advance(5000);
  auto ctx = configured();
  auto cmd = std::make_shared<startup::LoadVersionCommand>(ctx);
  cmd->execute();
  runUntilEnded(cmd);
  ASSERT_EQ(cmd->state(), AsyncCommand::State::Completed);
  // The space before the closing tag is kept, since the text is not trimmed.
  EXPECT_EQ(ctx->version, "2.14.1-b7 ");
  ASSERT_EQ(http.urls().size(), 1u);
  EXPECT_EQ(http.urls()[0], kVersionPrefix + std::to_string(1767225600000 + 5000));
  EXPECT_TRUE(logged("LoadVersionCommand.loadCompleteHandler(event)"));
  EXPECT_TRUE(logged("action=versionLoaded"));
}

TEST_F(StartupCommandsTest, ThreeFailedAttemptsThenTheFourthReadsTheVersion) {
  // The counter lives inside the mutable lambda and moves only for version requests; any other
  // address returns before it is touched.
  http.setHandler([n = 0](const platform::URLRequest& r) mutable -> std::optional<Answer> {
    if (!r.url.starts_with(kVersionPrefix)) return std::nullopt;
    switch (n++) {
      case 0: return Answer::ioError("Connection refused");
      // The body is a good version document, so a command that ignored the status would stop here
      // with v9 after two attempts. The check for four attempts catches that.
      case 1: return Answer::withStatus(500, "<version>v9</version>");
      case 2: return Answer::ok("this is not xml");
      default: return Answer::ok("<version>v9</version>");
    }
  });
  auto ctx = configured();
  auto cmd = std::make_shared<startup::LoadVersionCommand>(ctx);
  cmd->execute();
  runUntilEnded(cmd);
  ASSERT_EQ(cmd->state(), AsyncCommand::State::Completed);
  EXPECT_EQ(ctx->version, "v9");
  EXPECT_EQ(cmd->attempts(), 4);
  auto urls = http.urls();
  ASSERT_EQ(urls.size(), 4u);
  // The set drops repeats, so four entries mean four different time values. Two attempts within
  // the same millisecond would collapse into one entry and fail here.
  EXPECT_EQ(std::set<std::string>(urls.begin(), urls.end()).size(), 4u) << "the time query repeats";
  // The error handler's line belongs to the final failure only. Earlier failures are logged with
  // their attempt number, as the next check shows.
  EXPECT_FALSE(logged("LoadVersionCommand.loadingErrorHandler:"));
  EXPECT_TRUE(logged("LoadVersionCommand: attempt 3 of 4 failed: version.xml is not well-formed XML"));
}

TEST_F(StartupCommandsTest, FourFailuresLeaveVersionV0AndTheLogSaysWhy) {
  struct Case {
    const char* name;
    Answer answer;
    const char* why;
  };
  // The first two cases fail by connection or status; the other four are answered with ok and fail
  // while the body is read. All have to end alike, with four requests and v0. A root without text
  // is well-formed XML but still counts as a failure.
  const Case cases[] = {
      {"refused", Answer::ioError("Couldn't connect to server"), "Couldn't connect to server"},
      {"not found", Answer::withStatus(404), "LoadVersionCommand.loadingErrorHandler:["},
      {"empty", Answer::ok(""), "not well-formed XML"},
      {"not xml", Answer::ok("v12"), "not well-formed XML"},
      {"no text", Answer::ok("<version/>"), "holds no version text"},
      {"nested", Answer::ok("<version>" + deepXml(300000) + "</version>"), "XML nested deeper than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console.clear();
    // Empties the recorded requests, so the count of four below belongs to this case alone.
    http.clearRequests();
    http.onPrefix(kVersionPrefix, c.answer);
    auto ctx = configured();
    auto cmd = std::make_shared<startup::LoadVersionCommand>(ctx);
    cmd->execute();
    runUntilEnded(cmd);
    ASSERT_EQ(cmd->state(), AsyncCommand::State::Completed);
    EXPECT_EQ(ctx->version, "v0");
    EXPECT_EQ(http.requests().size(), 4u);
    EXPECT_TRUE(logged("LoadVersionCommand.loadingErrorHandler:"));
    EXPECT_TRUE(logged(c.why));
    EXPECT_TRUE(logged("action=versionError"));
  }
}

TEST_F(StartupCommandsTest, WithoutADomainTheVersionIsNeverRequested) {
  auto ctx = std::make_shared<PreloadContext>();
  auto cmd = std::make_shared<startup::LoadVersionCommand>(ctx);
  cmd->execute();
  runUntilEnded(cmd);
  ASSERT_EQ(cmd->state(), AsyncCommand::State::Completed);
  // The attempts are used up although nothing is sent, so the missing domain is noticed within
  // each attempt and not ahead of them.
  EXPECT_EQ(cmd->attempts(), 4);
  EXPECT_EQ(ctx->version, "v0");
  EXPECT_TRUE(http.requests().empty());
  EXPECT_TRUE(logged("LoadVersionCommand.loadingErrorHandler:no server address: the configuration gave no domain"));
  EXPECT_TRUE(logged("action=versionError"));
}

TEST_F(StartupCommandsTest, FontModuleLoadsIntoTheClassSpaceOrFailsWithTheReason) {
  auto& space = platform::ClassSpace::instance();
  // A native shared library is copied under the .swf name that the command asks for; app:/ stands
  // for the application directory set by the fixture.
  std::filesystem::copy_file(std::string(VORN_MODULE_DIR) + "/testmod_font_stand_in.so", dir / "app/opensans.swf");
  auto ok = std::make_shared<gamemodule::LoadSWFCommand>("app:/opensans.swf");
  ok->execute();
  // No loop turn lies between execute() and this check, so the module load has to finish inside
  // execute().
  EXPECT_EQ(ok->state(), AsyncCommand::State::Completed);
  EXPECT_TRUE(space.isDefined("test.font.StandIn"));
  // The class space is one instance for the whole process, so the class is taken out again for the
  // tests that follow.
  space.undefine("test.font.StandIn");

  // The first address has no file behind it, and the second steps out of the application
  // directory.
  for (const char* url : {"app:/missing.swf", "app:/../opensans.swf"}) {
    SCOPED_TRACE(url);
    console.clear();
    auto bad = std::make_shared<gamemodule::LoadSWFCommand>(url);
    bad->execute();
    ASSERT_EQ(bad->state(), AsyncCommand::State::Failed);
    EXPECT_TRUE(bad->failReason().starts_with("LoadSWFCommand ")) << bad->failReason();
    // Longer than the bare prefix, so some reason must follow the command's name.
    EXPECT_GT(bad->failReason().size(), std::string("LoadSWFCommand ").size());
    EXPECT_TRUE(logged("LoadSWFCommand.loadingErrorHandler"));
  }
}

namespace {
// A command that does nothing but count its runs, so it stays Running until a time-out or the test
// itself ends it. The using lines make the inherited constructors and the two base methods
// callable from the tests.
class Waiting : public core::AbstractPreloadContextCommand {
 public:
  using AbstractPreloadContextCommand::AbstractPreloadContextCommand;
  using AbstractPreloadContextCommand::completeWithContext;
  using AbstractPreloadContextCommand::startTimeout;
  int runs = 0;

 protected:
  void run() override { ++runs; }
};
}  // namespace

TEST_F(StartupCommandsTest, StageCommandTimeOut) {
  auto ctx = std::make_shared<PreloadContext>();
  auto none = std::make_shared<Waiting>(ctx);
  none->execute();
  // Without a time limit even 1000 seconds leave the command running.
  loop.advance(1000000);
  EXPECT_EQ(none->state(), AsyncCommand::State::Running);

  auto timed = std::make_shared<Waiting>(ctx, 500);
  timed->execute();
  EXPECT_EQ(timed->runs, 1);
  // One millisecond short of the limit; the next advance reaches exactly 500, and that is enough
  // to fail.
  loop.advance(499);
  EXPECT_EQ(timed->state(), AsyncCommand::State::Running);
  loop.advance(1);
  EXPECT_EQ(timed->state(), AsyncCommand::State::Failed);
  EXPECT_EQ(timed->failReason(), "the command timed out after 500 ms");

  // Reported in time: the time-out never fires afterwards.
  auto done = std::make_shared<Waiting>(ctx, 500);
  done->execute();
  done->completeWithContext();
  loop.advance(1000);
  EXPECT_EQ(done->state(), AsyncCommand::State::Completed);
  // The state could stay Completed even if a late timer still tried to report, so the log is
  // checked as well.
  EXPECT_FALSE(console.contains("second report"));

  // Not started by itself: counts only from startTimeout().
  auto manual = std::make_shared<Waiting>(ctx, 500, false);
  manual->execute();
  loop.advance(1000);
  EXPECT_EQ(manual->state(), AsyncCommand::State::Running);
  // The 1000 ms already spent, twice the limit, do not count. The full 500 ms start here.
  manual->startTimeout();
  loop.advance(500);
  EXPECT_EQ(manual->state(), AsyncCommand::State::Failed);
}
