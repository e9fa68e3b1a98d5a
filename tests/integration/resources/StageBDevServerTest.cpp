// Stage B's map and string stages and the level list stage on the desktop
// backend, against vornzone-devserver serving content made by vornpack; and
// every document of JSONTestSuite as a resource map, a level list and a
// string file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "DevServerProcess.h"
#include "commerce/stats/StatManager.h"
#include "locale/Locale.h"
#include "platform/bundles/BundleManager.h"
#include "platform/commands/SequenceCommand.h"
#include "platform/desktop/CurlTransport.h"
#include "platform/desktop/UvLoop.h"
#include "platform/fs/FileSystem.h"
#include "platform/events/ErrorEvent.h"
#include "platform/log/DebugConsole.h"
#include "platform/net/URLLoader.h"
#include "platform/store/LocalStore.h"
#include "platform/values/Json.h"
#include "platform/values/Xml.h"
#include "resources/ResourceConfigAndroid.h"
#include "resources/URLRewriter.h"
#include "resources/commands/LoadAndParseLevelRewriterCommand.h"
#include "resources/commands/LoadAndParseLocaleCommand.h"
#include "resources/commands/LoadAndParseRewriterCommand.h"
#include "core/PreloadContext.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace vorn::resources;
using namespace vorn::platform;
using vorn::core::PreloadContext;
using vorn::test::DevServerProcess;
using Lines = std::vector<std::string>;
using nlohmann::json;

namespace {

// Defined at the end of the file, after zlib.h is included; declared here so the level list test
// can call it.
std::string gzipText(const std::string& text, const std::string& name);

// Each test gets its own storage, cache, store, packed content and server process under one
// temporary folder. Much of what the stages touch is process-wide (Locale, URLRewriter,
// BundleManager, LocalStore), so the constructor points it at that folder and the destructor
// resets it for the next test.
class StageBDevServerTest : public ::testing::Test {
 protected:
  StageBDevServerTest() {
    // libcurl reads these variables, and a proxy set on the machine would come between the client
    // and the local server.
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) ::unsetenv(v);
    if (!std::getenv("VORN_TEST_VERBOSE")) DebugConsole::setStderrEnabled(false);
    // Exceptions that escape into the loop are kept as text, so a test can assert at its end that
    // there were none.
    loop.setUncaughtErrorHook([this](std::exception_ptr e) { uncaught.push_back(Loop::describe(e)); });
    FileSystem::setStorageRoot(dir.path() / "storage");
    FileSystem::setCacheDirectory(dir.path() / "cache");
    // Stores still open from earlier in the process are closed before the directory changes under
    // them.
    LocalStore::closeAll();
    LocalStore::setDirectory(dir.path() / "store");
    settings->resourceLists = std::make_shared<ResourceConfigAndroid>(ResourceConfigAndroid::Sources{
        [](const std::string& key) { return vorn::locale::Locale::getString(key); }, "/low", "/75"});
    // The statistics are observed through the log: each createEvent line adds its action to stats,
    // in the order sent. Other lines are ignored.
    statsSink = DebugConsole::addSink([this](std::string_view line) {
      constexpr std::string_view head = "GoogleAnalyticsManager.createEvent: ";
      if (line.substr(0, head.size()) != head) return;
      // For a line ending ", action=localeLoaded, level=3", a is the comma before "action" and l
      // the one before "level". ", action=" is 9 characters, so the text from a + 9 up to l is
      // "localeLoaded".
      const auto a = line.find(", action="), l = line.rfind(", level=");
      if (a != std::string_view::npos && l != std::string_view::npos && l > a) stats.emplace_back(line.substr(a + 9, l - a - 9));
    });

    vorn::test::writeFile(dir.path() / "assets/locale.js", R"({"devserver_test_key": "с сервера"})");
    vorn::test::writeFile(dir.path() / "assets/lib/graphics/gui/swf/blocks.swf", std::string(3000, 'b'));
    vorn::test::writeFile(dir.path() / "assets/VornMobileClasses.swf", "module bytes");
    vorn::test::writeFile(dir.path() / "assets/lib/sounds/a.mp3", "sound");
    // Two level lists, 4 and 19, with different contents, so a test can tell from
    // neededForLevelHash which of them was used.
    vorn::test::writeFile(dir.path() / "levels.json", R"({"4": ["lib/sounds"], "19": ["blocks"]})");
    // Comes before the server starts, so there is content to serve and a version file for
    // context() to read.
    pack("v1");
    server = std::make_unique<DevServerProcess>(content(), dir.path() / "requests.log");
  }
  ~StageBDevServerTest() override {
    // The sink writes into this fixture's stats through a captured pointer, so it has to go before
    // the members do.
    DebugConsole::removeSink(statsSink);
    vorn::commerce::StatManager::resetForTesting();
    // The transport is installed on the loop, so it is dropped while the loop still exists.
    http.reset();
    server.reset();
    URLRewriter::instance.reset();
    BundleManager::instance().reset();
    vorn::locale::Locale::resetForTesting();
    LocalStore::closeAll();
    DebugConsole::setStderrEnabled(true);
  }

  fs::path content() const { return dir.path() / "content"; }

  // Shared by the contexts a test makes, as the settings of one process would be. The constructor
  // fills in resourceLists.
  std::shared_ptr<vorn::core::LauncherContext> settings = std::make_shared<vorn::core::LauncherContext>();

  // Packs the current assets under the given version label. Calling it again with another label
  // while the server runs plays the part of a new release. A failed ASSERT here leaves only this
  // helper, not the test that called it.
  void pack(const std::string& version) {
    std::string out;
    ASSERT_EQ(vorn::test::runVornpack({"--assets", (dir.path() / "assets").string(), "--out", content().string(),
                                       "--label", version, "--levels", (dir.path() / "levels.json").string(),
                                       "--clean"},
                                      &out),
              0)
        << out;
  }

  // A run's record, as stage A leaves it: addresses from the configuration,
  // the version from the server's version file.
  std::shared_ptr<PreloadContext> context() {
    auto c = std::make_shared<PreloadContext>();
    c->launcher = settings;
    c->parseXML(*parseXml("<config><domain>" + server->origin() + "</domain><serverPath>/vorn/</serverPath></config>"));
    // Read from disk and not through the server, so making a context adds nothing to the request
    // log that the tests inspect.
    c->version = parseXml(vorn::test::readFile(content() / "vorn/version.xml"))->document_element().text().get();
    c->level = 3;
    return c;
  }

  // Runs the commands in a sequence; "complete" or "fail: reason".
  std::string run(std::vector<std::shared_ptr<AsyncCommand>> commands) {
    // The commands may finish inside execute() or later from the loop, and both ways must work.
    // Outcome stays "none" until one of the two events arrives, and the loop is entered only if it
    // is still "none" after execute() returns.
    auto sequence = std::make_shared<SequenceCommand>(std::move(commands));
    std::string outcome = "none";
    bool running = false;
    // A stop while the loop is not running would end the next run at once.
    auto end = [&](std::string text) {
      outcome = std::move(text);
      if (running) loop.stop();
    };
    sequence->onComplete([&](CommandEvent&) { end("complete"); });
    sequence->onFail([&](CommandEvent& e) { end("fail: " + e.reason); });
    sequence->execute();
    if (outcome == "none") {
      // An upper limit of 20 seconds. If it strikes, "none" is returned, which matches neither
      // "complete" nor a "fail: " prefix.
      const auto reaper = loop.scheduleTimer(20000, [&] { loop.stop(); });
      running = true;
      loop.run();
      running = false;
      // Left armed, the timer would stop some later run of the same loop.
      loop.cancelTimer(reaper);
    }
    return outcome;
  }

  // The order counts: the string file is itself an entry of the map, so the map has to be loaded
  // first.
  std::string stageB(const std::shared_ptr<PreloadContext>& c) {
    return run({LoadAndParseRewriterCommand::create(c), LoadAndParseLocaleCommand::create(c)});
  }

  // The request lines whose path is below the server folder and contains text.
  Lines requestsFor(const std::string& text) const {
    Lines out;
    for (const auto& l : server->requestLines())
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }

  // Members are destroyed in reverse order, so the folder outlives the server that serves from it,
  // and the loop outlives the transport installed on it.
  vorn::test::TempDir dir;
  desktop::UvLoop loop;
  std::unique_ptr<desktop::CurlTransport> http = desktop::CurlTransport::installOn(loop);
  std::unique_ptr<DevServerProcess> server;
  std::vector<std::string> stats;
  std::uint64_t statsSink = 0;
  std::vector<std::string> uncaught;
};

// Three runs of stage B: a first one that downloads both files, one of the same version that may
// send no request at all, and one after a repack that must download both again.
TEST_F(StageBDevServerTest, TheSameVersionTwiceAsksForNoMapAndANewOneFetchesItFresh) {
  ASSERT_TRUE(server->running());
  auto first = context();
  EXPECT_EQ(stageB(first), "complete");
  EXPECT_EQ(stats, (Lines{"rewriterDownloaded", "rewriterLoaded", "localeDownloaded", "localeLoaded"}));
  const Lines mapRequests = requestsFor("rewriterMobile.js");
  ASSERT_EQ(mapRequests.size(), 1u);
  // rfind with position 0 matches only at the very start, so comparing with 0 is a prefix test.
  // The value of "time" differs from run to run and is left out.
  EXPECT_EQ(mapRequests[0].rfind("GET /vorn/rewriterMobile.js?time=", 0), 0u) << mapRequests[0];
  const Lines localeRequests = requestsFor("/vorn/locale.");
  ASSERT_EQ(localeRequests.size(), 1u);
  EXPECT_EQ(localeRequests[0].find('?'), std::string::npos) << "the string file has no cache-busting query";
  EXPECT_EQ(vorn::locale::Locale::getString("devserver_test_key"), "с сервера");
  EXPECT_TRUE(first->hash->find("lib/graphics/gui/swf/blocks.swf")->pathInPreload);
  // After the stage the name leads to the stored copy, no longer to the server.
  EXPECT_EQ(first->urlRewriter->getURLByName("locale.js").rfind("app-storage:/locale.", 0), 0u);

  // The next run of the same version reads both from storage.
  server->clearLog();
  stats.clear();
  // Without this the string loaded by the first run would still be in memory, and the check below
  // would prove nothing about storage.
  vorn::locale::Locale::resetForTesting();
  EXPECT_EQ(stageB(context()), "complete");
  // The streamed part is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(server->requestLines().empty()) << server->requestLines().front();
  EXPECT_EQ(stats, (Lines{"rewriterLoaded", "localeLoaded"}));
  EXPECT_EQ(vorn::locale::Locale::getString("devserver_test_key"), "с сервера");

  // A new version on the server: the map is fetched again, with a fresh time.
  vorn::test::writeFile(dir.path() / "assets/locale.js", R"({"devserver_test_key": "v2"})");
  // Writes a new version file too; the next context() picks up "v2" from it, and that difference
  // makes the stored copies out of date.
  pack("v2");
  server->clearLog();
  stats.clear();
  EXPECT_EQ(stageB(context()), "complete");
  EXPECT_EQ(requestsFor("rewriterMobile.js").size(), 1u);
  EXPECT_EQ(requestsFor("rewriterMobile.js")[0].rfind("GET /vorn/rewriterMobile.js?time=", 0), 0u);
  EXPECT_EQ(stats, (Lines{"rewriterDownloaded", "rewriterLoaded", "localeDownloaded", "localeLoaded"}));
  EXPECT_EQ(vorn::locale::Locale::getString("devserver_test_key"), "v2");
  EXPECT_TRUE(uncaught.empty());
}

// The stored map is damaged while the version stays the same. The stage then reads the bad copy
// without asking the server, fails, and must not leave a state in which the next attempt fails as
// well.
TEST_F(StageBDevServerTest, ADamagedLocalMapFailsTheStage) {
  ASSERT_TRUE(server->running());
  EXPECT_EQ(stageB(context()), "complete");
  // The text breaks off after a colon, so no JSON parser can accept it.
  vorn::test::writeFile(dir.path() / "storage/rewriterMobile.js", "{\"lib/a.png\": {\"name\": ");
  server->clearLog();
  stats.clear();
  const std::string outcome = stageB(context());
  EXPECT_EQ(outcome.rfind("fail: ", 0), 0u) << outcome;
  EXPECT_TRUE(requestsFor("rewriterMobile.js").empty()) << "the stored copy was current";
  EXPECT_EQ(stats, (Lines{"rewriterParseError"}));
  // The next attempt does not meet the same bytes again.
  stats.clear();
  EXPECT_EQ(stageB(context()), "complete");
  // The first action being a download shows that the failed attempt made the stage go back to the
  // server.
  EXPECT_EQ(stats.front(), "rewriterDownloaded");
}

// A level list is downloaded the first time, read from the store by a later run, and replaced when
// the level calls for a different list.
TEST_F(StageBDevServerTest, ALevelListIsFetchedOnceAndThenTakenFromTheStore) {
  ASSERT_TRUE(server->running());
  auto c = context();
  EXPECT_EQ(stageB(c), "complete");
  server->clearLog();
  EXPECT_EQ(run({LoadAndParseLevelRewriterCommand::create(c, 4)}), "complete");
  // The whole log is compared, so there may be no second request, and the one sent must name the
  // packed form and the version.
  EXPECT_EQ(server->requestLines(), (Lines{"GET /vorn/rewriterMobile_4.js.gz?version=v1"}));
  EXPECT_TRUE(URLRewriter::instance->neededForLevelHash.contains("lib/sounds/a.mp3"));
  // lib/sounds holds a single file, so any second entry would come from the wrong list.
  EXPECT_EQ(URLRewriter::instance->neededForLevelHash.size(), 1u);

  server->clearLog();
  // Closing the stores makes the next open read what was written to disk, as a new process would.
  LocalStore::closeAll();  // the next process
  auto next = context();
  EXPECT_EQ(stageB(next), "complete");
  EXPECT_EQ(run({LoadAndParseLevelRewriterCommand::create(next, 4)}), "complete");
  EXPECT_TRUE(server->requestLines().empty());
  EXPECT_TRUE(URLRewriter::instance->neededForLevelHash.contains("lib/sounds/a.mp3"));

  // The number in the list's name need not be the level: here level 5 brings list 19, while level
  // 4 above brought list 4.
  EXPECT_EQ(run({LoadAndParseLevelRewriterCommand::create(next, 5)}), "complete");
  EXPECT_EQ(server->requestLines(), (Lines{"GET /vorn/rewriterMobile_19.js.gz?version=v1"}));
  EXPECT_TRUE(URLRewriter::instance->neededForLevelHash.contains("lib/graphics/gui/swf/blocks.swf"));
}

// Follows one bundle through both sources. The first load goes to the server while the rewriter
// downloads the file on the side; once that has landed, the same name must lead to storage.
TEST_F(StageBDevServerTest, BundlesLoadByNameFromTheServerUntilTheirDownloadLandsThenFromStorage) {
  ASSERT_TRUE(server->running());
  auto c = context();
  ASSERT_EQ(stageB(c), "complete");
  auto& bundles = BundleManager::instance();
  // Stage B has already made the rewriter the bundle manager's resolver; the test relies on that
  // for the first load.
  EXPECT_EQ(bundles.urlResolver(), c->urlRewriter);

  // Not yet downloaded: loaded from the server, and downloaded on the side.
  auto first = bundles.load("lib/graphics/gui/swf/blocks.swf");
  EXPECT_EQ(first->url().rfind(server->origin() + "/vorn/lib/graphics/gui/swf/blocks.", 0), 0u) << first->url();
  const auto reaper = loop.scheduleTimer(20000, [&] { loop.stop(); });
  // The load and the side download end independently, and either may be last. The loop is
  // therefore polled every 5 ms until both are done, with the 20-second timer as the limit.
  std::function<void()> poll = [&] {
    if (first->finished() && c->urlRewriter->pendingDownloads() == 0) return loop.stop();
    loop.scheduleTimer(5, poll);
  };
  loop.scheduleTimer(0, poll);
  loop.run();
  loop.cancelTimer(reaper);
  ASSERT_EQ(first->state(), BundleLoad::State::Loaded);
  EXPECT_EQ(first->bundle()->bytes().toString(), std::string(3000, 'b'));
  EXPECT_TRUE(c->urlRewriter->downloaded("lib/graphics/gui/swf/blocks.swf"));

  // Now from storage, with no request.
  bundles.reset();
  bundles.setURLResolver(c->urlRewriter);
  server->clearLog();
  auto second = bundles.load("lib/graphics/gui/swf/blocks.swf");
  EXPECT_EQ(second->url().rfind("app-storage:/lib/graphics/gui/swf/blocks.", 0), 0u) << second->url();
  std::string outcome;
  // Both events stop the loop, so a failed load shows up as the wrong outcome.
  auto h1 = second->listen(Event::COMPLETE, [&](Event&) { outcome = "complete"; loop.stop(); });
  auto h2 = second->listen(ErrorEvent::IO_ERROR, [&](Event&) { outcome = "ioError"; loop.stop(); });
  loop.run();
  EXPECT_EQ(outcome, "complete");
  EXPECT_EQ(second->bundle()->bytes().toString(), std::string(3000, 'b'));
  EXPECT_TRUE(server->requestLines().empty());
}

// Fetches three addresses at once and compares each body with the file on disk. The query strings
// must not change which file is served.
TEST_F(StageBDevServerTest, TheServerServesTheVersionFileAndBothFormsOfTheLevelLists) {
  ASSERT_TRUE(server->running());
  std::map<std::string, std::string> got;
  std::vector<std::unique_ptr<URLLoader>> loaders;
  // Counts the requests still open. Success and error both lower it, so the loop stops after the
  // last answer of either kind.
  int left = 3;
  for (const std::string path : {"/vorn/version.xml?1767225600000", "/vorn/rewriterMobile_99.js?version=v1",
                                 "/vorn/rewriterMobile_99.js.gz?version=v1"}) {
    auto l = std::make_unique<URLLoader>();
    // The packed list has to arrive byte for byte, without being treated as text.
    l->dataFormat = URLLoader::DataFormat::Binary;
    URLLoader* raw = l.get();
    // path is captured by value because the loop variable is gone by the time the answer comes.
    raw->addEventListener(Event::COMPLETE, [&, raw, path](Event&) {
      got[path] = raw->bytes().toString();
      if (--left == 0) loop.stop();
    });
    raw->addEventListener(ErrorEvent::IO_ERROR, [&, path](Event&) {
      got[path] = "error";
      if (--left == 0) loop.stop();
    });
    raw->load(URLRequest(server->origin() + path));
    // Keeps the loader alive while the loop runs. Moving the unique_ptr does not move the loader,
    // so the captured raw pointer stays valid.
    loaders.push_back(std::move(l));
  }
  loop.run();
  EXPECT_EQ(got["/vorn/version.xml?1767225600000"], vorn::test::readFile(content() / "vorn/version.xml"));
  EXPECT_EQ(got["/vorn/rewriterMobile_99.js?version=v1"], vorn::test::readFile(content() / "vorn/rewriterMobile_99.js"));
  EXPECT_EQ(got["/vorn/rewriterMobile_99.js.gz?version=v1"],
            vorn::test::readFile(content() / "vorn/rewriterMobile_99.js.gz"));
}

// --- JSONTestSuite ----------------------------------------------------------

struct CorpusDoc {
  std::string name;
  std::string text;
  char kind;  // 'y' accepted by every parser, 'n' rejected, 'i' either
  bool isObject() const {
    // Valid JSON alone is not enough: "[1]" parses but is no object, and a map, level list or
    // string file must be one.
    Json v;
    return tryParseJson(text, v) && v.is_object();
  }
};

std::vector<CorpusDoc> corpus() {
  std::vector<CorpusDoc> docs;
  for (const auto& e : fs::directory_iterator(fs::path(VORN_SHARED_DIR) / "corpus/json-testsuite"))
    if (e.is_regular_file() && e.path().extension() == ".json")
      docs.push_back({e.path().filename().string(), vorn::test::readFile(e.path()), e.path().filename().string()[0]});
  // Directory order is unspecified; sorting by name makes runs go through the documents in the
  // same order.
  std::sort(docs.begin(), docs.end(), [](const CorpusDoc& a, const CorpusDoc& b) { return a.name < b.name; });
  return docs;
}

// For each document: the stage's outcome and the statistics it sent must be
// those of an accepted document when it is a JSON object, of a rejected one
// otherwise; documents where parsers may differ must end one of the two ways.
void checkCorpus(const std::function<std::pair<std::string, Lines>(const CorpusDoc&)>& stage, const Lines& accepted,
                 const Lines& rejected, bool rejectedHasMessage) {
  const auto docs = corpus();
  // Guards against a missing or partial corpus, with which the loop would check little or nothing.
  ASSERT_GT(docs.size(), 300u);
  for (const auto& doc : docs) {
    SCOPED_TRACE(doc.name);
    // The stage is a callback that installs the document, runs the command and returns the outcome
    // with the statistics sent since it cleared them.
    const auto [outcome, sent] = stage(doc);
    const bool completed = outcome == "complete";
    if (completed) {
      EXPECT_EQ(sent, accepted);
    } else {
      EXPECT_EQ(outcome.rfind("fail: ", 0), 0u) << outcome;
      if (rejectedHasMessage) {
        // "fail: " is 6 characters, so anything longer carries a reason.
        EXPECT_GT(outcome.size(), 6u);
      }
      EXPECT_EQ(sent, rejected);
    }
    if (doc.kind == 'n') {
      EXPECT_FALSE(completed);
    }
    // A valid document completes exactly when it is an object. Those of kind 'i' get no check
    // beyond the consistent pair of outcome and statistics above.
    if (doc.kind == 'y') {
      EXPECT_EQ(completed, doc.isObject());
    }
  }
}

TEST_F(StageBDevServerTest, EveryJsonTestSuiteDocumentAsTheResourceMap) {
  ASSERT_TRUE(server->running());
  checkCorpus(
      [&](const CorpusDoc& doc) {
        // Replaces the file in the served folder while the server is running, leaving the version
        // file alone.
        vorn::test::writeFile(content() / "vorn/rewriterMobile.js", doc.text);
        LocalStore::open("vornzone")->clear();  // every document is downloaded afresh
        stats.clear();
        auto c = context();
        return std::make_pair(run({LoadAndParseRewriterCommand::create(c)}), stats);
      },
      {"rewriterDownloaded", "rewriterLoaded"}, {"rewriterDownloaded", "rewriterParseError"}, true);
  EXPECT_TRUE(uncaught.empty());
}

// One context serves all documents; what changes is the served list and the markers placed in the
// store. A success sends no statistics, a refusal sends one action.
TEST_F(StageBDevServerTest, EveryJsonTestSuiteDocumentAsALevelList) {
  ASSERT_TRUE(server->running());
  auto c = context();
  ASSERT_EQ(stageB(c), "complete");
  checkCorpus(
      [&](const CorpusDoc& doc) {
        vorn::test::writeFile(content() / "vorn/rewriterMobile_4.js", doc.text);
        // Both forms are replaced, since the client asks for the packed one and an old copy there
        // would hide the document under test.
        vorn::test::writeFile(content() / "vorn/rewriterMobile_4.js.gz", gzipText(doc.text, "rewriterMobile_4.js"));
        auto store = LocalStore::open("vornzone");
        // Marker values that no real list would produce, so any write by a refused document is
        // noticed.
        store->set("levelRewriterUrl", "before");
        store->set("neededForLevelHash", json{{"before", 1}});
        stats.clear();
        // Level 1 is served by list 4, the file just replaced.
        const std::string outcome = run({LoadAndParseLevelRewriterCommand::create(c, 1)});
        if (outcome != "complete") {
          // A refused list leaves the stored one as it was.
          EXPECT_EQ(store->get("levelRewriterUrl"), "before");
          EXPECT_EQ(store->get("neededForLevelHash"), (json{{"before", 1}}));
        } else {
          // Counted on the parsed document, so a key that occurs twice in the text is counted the
          // way the parser counts it.
          EXPECT_EQ(URLRewriter::instance->neededForLevelHash.size(), parseJson(doc.text).size());
        }
        return std::make_pair(outcome, stats);
      },
      {}, {"levelRewriterParseError"}, false);
  EXPECT_TRUE(uncaught.empty());
}

TEST_F(StageBDevServerTest, EveryJsonTestSuiteDocumentAsTheStringFile) {
  ASSERT_TRUE(server->running());
  auto c = context();
  ASSERT_EQ(stageB(c), "complete");
  // The name the string file has on the server, taken from the map. The map is not packed again,
  // so writing each document under this name is enough to have it served.
  const std::string stored = std::string(c->hash->find("locale.js")->md5Name);
  // The packed string file defines only devserver_test_key, so this value comes from the built-in
  // strings.
  const std::string builtIn = vorn::locale::Locale::getString("nick_ok");
  checkCorpus(
      [&](const CorpusDoc& doc) {
        vorn::test::writeFile(content() / "vorn" / stored, doc.text);
        // Forgetting the download record is enough; the map and the rest of the store stay in use.
        LocalStore::open("vornzone")->object("downloaded")->erase("locale.js");  // downloaded afresh
        // Strings loaded from the previous document must not reach the next one's check.
        vorn::locale::Locale::resetForTesting();
        stats.clear();
        const std::string outcome = run({LoadAndParseLocaleCommand::create(c)});
        if (outcome != "complete") {
          // A refused file must leave the built-in text in force.
          EXPECT_EQ(vorn::locale::Locale::getString("nick_ok"), builtIn);
        }
        return std::make_pair(outcome, stats);
      },
      {"localeDownloaded", "localeLoaded"}, {"localeDownloaded", "localeParseError"}, true);
  EXPECT_TRUE(uncaught.empty());
}

}  // namespace

#include <zlib.h>

namespace {
// Makes in memory what the gzip program would write: one member with the file name in its header.
// The header's other fields stay zero, so the result depends on nothing but the text and the name.
std::string gzipText(const std::string& text, const std::string& name) {
  z_stream zs{};
  // A window size of 15 is the largest; adding 16 asks zlib for a gzip wrapper in place of its
  // own.
  deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  gz_header h{};
  // zlib keeps a pointer to the name instead of copying it, and writes it out during deflate().
  // This copy gives it a NUL-terminated buffer that lives long enough.
  std::string n = name;
  h.name = reinterpret_cast<Bytef*>(n.data());
  // Has to come after deflateInit2 and before the first call of deflate, which writes the header.
  deflateSetHeader(&zs, &h);
  // Room for the worst case with some to spare, so that one call with Z_FINISH can write the whole
  // stream.
  std::string out(deflateBound(&zs, static_cast<uLong>(text.size())) + n.size() + 64, '\0');
  // next_in may be declared without const, but zlib does not write to its input.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  // Cuts the buffer down to the bytes written; total_out is read before deflateEnd releases the
  // stream.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}
}  // namespace
