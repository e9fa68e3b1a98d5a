// The three control-file stages with every store key, attempt count,
// statistics action and log line they involve.
#include <gtest/gtest.h>

#include "platform/values/Xml.h"
#include "resources/commands/LoadAndParseLevelRewriterCommand.h"
#include "resources/commands/LoadAndParseLocaleCommand.h"
#include "resources/commands/LoadAndParseRewriterCommand.h"
#include "resources/MapImage.h"
#include "unit/resources/ResourceTestSupport.h"

using namespace vorn::resources;
using namespace vorn::platform;
using vorn::core::PreloadContext;
using Answer = vorn::platform::testing::ScriptedHttpTransport::Answer;
using Lines = std::vector<std::string>;
using nlohmann::json;

namespace {

const std::string kServer = "http://h:8080/vorn/";

// Each key is a logical name and its "name" the stored name, which carries a version part. An
// empty localeName leaves the locale.js entry out altogether, which stands for a map that knows no
// string file.
json sampleMap(const std::string& localeName = "locale.aa.js") {
  json map = {{"lib/graphics/gui/swf/blocks.swf", {{"name", "lib/graphics/gui/swf/blocks.33.swf"}, {"size", 3}}},
              {"VornMobileClasses.swf", {{"name", "VornMobileClasses.11.swf"}, {"size", 10}}}};
  if (!localeName.empty()) map["locale.js"] = {{"name", localeName}, {"size", 20}};
  return map;
}

// Every test starts from an empty store and empty folders. Whatever a stage should find there,
// such as a version, a record or a copy, is put there by the test itself.
class StageCommandsTest : public vorn::test::ResourceTest {
 protected:
  // The version is what the stages compare with the store's "version" and put into the level
  // list's query. A test that stores "v5" therefore means "up to date", and one that stores "v4"
  // means "outdated".
  StageCommandsTest() {
    context = newRecord();
    context->parseXML(*parseXml("<config><domain>http://h:8080</domain><serverPath>/vorn/</serverPath></config>"));
    context->version = "v5";
    context->level = 3;
  }

  // Runs a command until it reports; returns "complete" or "fail: reason".
  std::string run(const std::shared_ptr<AsyncCommand>& command, std::int64_t ms = 1000) {
    // Stays "none" when the command reports nothing within the given loop time, so a stage that
    // hangs fails the comparison instead of blocking the test. execute() alone is not enough: the
    // answers arrive while the loop advances.
    std::string outcome = "none";
    command->onComplete([&](CommandEvent&) { outcome = "complete"; });
    command->onFail([&](CommandEvent& e) { outcome = "fail: " + e.reason; });
    command->execute();
    loop.advance(ms);
    return outcome;
  }

  // Leaves the context and the shared instance as the locale and level stages expect to find them
  // after the map stage, without running that stage. The same rewriter goes into both places,
  // because some checks look at the context and others at URLRewriter::instance.
  void installRewriter(const json& map) {
    auto r = URLRewriter::fromText(map.dump(), kServer, settings);
    r->prepare(context->level);
    context->urlRewriter = r;
    context->hash = r->hash();
    URLRewriter::instance = r;
  }

  std::shared_ptr<PreloadContext> context;
};

// --- resource map -----------------------------------------------------------

TEST_F(StageCommandsTest, SameVersionAndAnIntactCopyMakeNoRequest) {
  // Both conditions are needed to stay off the network: the stored version equals the context's
  // "v5", and the copy below can be read and decoded.
  store()->set("version", "v5");
  vorn::test::writeFile(storage("rewriterMobile.js"), sampleMap().dump());
  auto command = LoadAndParseRewriterCommand::create(context);
  std::shared_ptr<PreloadContext> result;
  // A second completion handler beside the one run() adds; the checks on the outcome and on the
  // result need both to be called. The result is the very context the command was created with,
  // not a copy of it.
  command->onComplete([&](CommandEvent& e) {
    if (auto* c = e.resultAs<std::shared_ptr<PreloadContext>>()) result = *c;
  });
  EXPECT_EQ(run(command), "complete");
  EXPECT_TRUE(http.requests().empty());
  EXPECT_EQ(stats, (Lines{"rewriterLoaded"}));
  ASSERT_TRUE(context->urlRewriter);
  EXPECT_EQ(result, context);
  EXPECT_EQ(context->hash, context->urlRewriter->hash());
  EXPECT_EQ(URLRewriter::instance, context->urlRewriter);
  EXPECT_EQ(BundleManager::instance().urlResolver(), context->urlRewriter);
  EXPECT_EQ(context->urlRewriter->_serverPath, kServer);
  EXPECT_TRUE(context->hash->find("VornMobileClasses.swf")->pathInGui) << "prepared for the context's level";
}

TEST_F(StageCommandsTest, ANewVersionDownloadsTheMapWithATimeQuery) {
  // The old copy below is readable, so only the differing version can cause the download. That
  // old.js is gone afterwards shows that the new map replaces the old one and is not merged into
  // it.
  store()->set("version", "v4");
  vorn::test::writeFile(storage("rewriterMobile.js"), json{{"old.js", {{"name", "old.1.js"}}}}.dump());
  http.onPrefix(kServer + "rewriterMobile.js?time=", Answer::ok(sampleMap().dump()));
  EXPECT_EQ(run(LoadAndParseRewriterCommand::create(context)), "complete");
  ASSERT_EQ(http.requests().size(), 1u);
  // The query carries the time at which the request was made. run() has since advanced the clock
  // by its default 1000 ms, so that much is taken off again.
  EXPECT_EQ(http.urls()[0], kServer + "rewriterMobile.js?time=" + std::to_string(calendarTime() - 1000));
  EXPECT_EQ(stats, (Lines{"rewriterDownloaded", "rewriterLoaded"}));
  EXPECT_NE(context->hash->find("lib/graphics/gui/swf/blocks.swf"), nullptr);
  EXPECT_EQ(context->hash->find("old.js"), nullptr);
  EXPECT_EQ(persisted()["version"], "v5") << "flushed";
}

TEST_F(StageCommandsTest, AFailedMapDownloadFailsTheStage) {
  // The store holds no version here, so the stage has to download. After the failure there is
  // still none, and neither the context nor the shared instance has a rewriter.
  http.onPrefix(kServer + "rewriterMobile.js", Answer::withStatus(502));
  EXPECT_EQ(run(LoadAndParseRewriterCommand::create(context)), "fail: rewriterMobile.js not loaded from server");
  EXPECT_EQ(stats, (Lines{"rewriterDownloadError"}));
  EXPECT_FALSE(context->urlRewriter);
  EXPECT_FALSE(URLRewriter::instance);
  EXPECT_FALSE(store()->has("version"));
}

TEST_F(StageCommandsTest, ADamagedLocalMapFailsTheStageAndIsFetchedAfreshNextTime) {
  store()->set("version", "v5");
  // The JSON breaks off inside the first entry. As the stored version matches, the stage reads
  // this copy instead of downloading, and the error comes from decoding it.
  vorn::test::writeFile(storage("rewriterMobile.js"), "{\"a\": {\"name\": \"a.1\"");
  const std::string outcome = run(LoadAndParseRewriterCommand::create(context));
  EXPECT_EQ(outcome.rfind("fail: ", 0), 0u);
  // "fail: " is 6 characters long, so anything longer means that the reason is not empty. The
  // wording is left open because it comes from the decoder.
  EXPECT_GT(outcome.size(), 6u) << "with the decoder's message";
  EXPECT_TRUE(http.requests().empty());
  EXPECT_EQ(stats, (Lines{"rewriterParseError"}));
  EXPECT_FALSE(context->urlRewriter) << "no half-made map in the context";
  // Dropping the version is what leads to recovery: with "v5" still stored, the next start would
  // read the same damaged copy again. persisted() reopens the store, so a removal made only in
  // memory would not pass.
  EXPECT_FALSE(persisted().contains("version"));

  // The store is deliberately not set up again: the second run has to download because of what the
  // first one left behind. The actions pile up over a test, hence the clear.
  stats.clear();
  http.onPrefix(kServer + "rewriterMobile.js?time=", Answer::ok(sampleMap().dump()));
  EXPECT_EQ(run(LoadAndParseRewriterCommand::create(context)), "complete");
  EXPECT_EQ(stats, (Lines{"rewriterDownloaded", "rewriterLoaded"}));
}

TEST_F(StageCommandsTest, EachOfThreeFailedLocalReadsDownloadsAgainAndTheFourthFails) {
  // The stored copy vanishes between every write and its read (the reads
  // wait on the worker pool meanwhile), so every read fails.
  EXPECT_EQ(URLRewriter::STORAGE_PATH(*settings), "app-storage:/");
  http.onPrefix(kServer + "rewriterMobile.js?time=", Answer::ok(sampleMap().dump()));
  loop.setHoldBackgroundWork(true);
  struct Case {
    const char* storedVersion;
    std::size_t downloads;
  };
  // With "v5" the first read needs no download. Reads 1, 2 and 3 fail and each leads to a
  // download, and read 4 ends the stage: 3 downloads. With "v4" a download comes before the first
  // read as well, which makes 4. The reads that fail are 4 in both cases.
  for (const Case c : {Case{"v5", 3}, Case{"v4", 4}}) {
    SCOPED_TRACE(c.storedVersion);
    store()->set("version", c.storedVersion);
    http.clearRequests();
    stats.clear();
    auto command = LoadAndParseRewriterCommand::create(context);
    std::string outcome = "none";
    command->onComplete([&](CommandEvent&) { outcome = "complete"; });
    command->onFail([&](CommandEvent& e) { outcome = "fail: " + e.reason; });
    command->execute();
    // One round lets the loop deliver what is due, deletes the copy, runs the held read and then
    // delivers its failure. The order matters: deleting after the background work would let the
    // read succeed. Removing a file that is not there is no error, and the limit of 20 rounds ends
    // a stage that never reports.
    for (int step = 0; step < 20 && outcome == "none"; ++step) {
      loop.advance(0);
      std::filesystem::remove(storage("rewriterMobile.js"));
      loop.runBackgroundWork();
      loop.advance(0);
    }
    EXPECT_EQ(outcome.rfind("fail: [IOErrorEvent type=\"ioError\"", 0), 0u) << outcome;
    EXPECT_EQ(http.requests().size(), c.downloads);
    // For "v4" this is four times "rewriterDownloaded" and then one "rewriterError": the single
    // failed reads send no action of their own, only the last one does.
    Lines expected(c.downloads, "rewriterDownloaded");
    expected.push_back("rewriterError");
    EXPECT_EQ(stats, expected);
    EXPECT_EQ(command->localReadFailures(), 4);
  }
}

// The stored copy read and decoded ahead of the stage: taken only when it is
// the file the stage would read, and never instead of a newer one.
TEST_F(StageCommandsTest, AMapReadAheadIsTakenOnlyWhileItIsTheStoredCopy) {
  // Shares no key with sampleMap(), so the presence of old.js or of VornMobileClasses.swf tells
  // which of the two maps was installed.
  const json older = {{"old.js", {{"name", "old.1.js"}}}};
  struct Case {
    const char* name;
    const char* storedVersion;
    bool aheadDoneFirst;   // the read ahead is back before the stage runs
    bool rewrittenAfter;   // the copy is replaced once it was read ahead
    bool expectOlder;      // the read ahead's map is the one installed
  };
  // In the third case the copy is replaced by the sample map after the read ahead, so the stage
  // has to read the file again, still without a request. In the fourth the copy is unchanged but
  // belongs to "v4", so the map read ahead is dropped and one download follows.
  for (const Case c : {Case{"taken without a second read", "v5", true, false, true},
                       Case{"waited for", "v5", false, false, true},
                       Case{"the copy changed since", "v5", true, true, false},
                       Case{"another version downloads", "v4", true, false, false}}) {
    SCOPED_TRACE(c.name);
    store()->set("version", c.storedVersion);
    vorn::test::writeFile(storage("rewriterMobile.js"), older.dump());
    http.clearRequests();
    http.onPrefix(kServer + "rewriterMobile.js?time=", Answer::ok(sampleMap().dump()));
    loop.setHoldBackgroundWork(true);
    auto command = LoadAndParseRewriterCommand::create(context);
    std::string outcome = "none";
    command->onComplete([&](CommandEvent&) { outcome = "complete"; });
    command->onFail([&](CommandEvent& e) { outcome = "fail: " + e.reason; });
    command->readAhead();
    // Runs the held read and brings its result back before the stage starts. Without this the
    // stage starts while the read is still waiting in the pool, and has to wait for it.
    if (c.aheadDoneFirst) {
      loop.runBackgroundWork();
      loop.advance(0);
    }
    if (c.rewrittenAfter) vorn::test::writeFile(storage("rewriterMobile.js"), sampleMap().dump());
    command->execute();
    loop.advance(0);
    if (c.aheadDoneFirst && c.expectOlder) {
      // Nothing left to read: held work would keep the stage waiting.
      EXPECT_EQ(outcome, "complete");
    }
    for (int step = 0; step < 20 && outcome == "none"; ++step) {
      loop.runBackgroundWork();
      loop.advance(10);
    }
    loop.setHoldBackgroundWork(false);
    ASSERT_EQ(outcome, "complete");
    ASSERT_TRUE(context->hash);
    EXPECT_EQ(context->hash->contains("old.js"), c.expectOlder);
    EXPECT_EQ(context->hash->contains("VornMobileClasses.swf"), !c.expectOlder);
    EXPECT_EQ(http.requests().size(), std::string(c.storedVersion) == "v5" ? 0u : 1u);
    // The context is shared by all cases. A map left over from one case could satisfy the checks
    // of the next even if its stage had installed nothing.
    URLRewriter::instance.reset();
    context->urlRewriter.reset();
    context->hash.reset();
  }
}

// A copy decoded ahead leaves its table beside it; the next read ahead
// takes that table, and only while the copy is the very file it was made of.
TEST_F(StageCommandsTest, AReadAheadKeepsTheTableBesideTheCopyForTheNextOne) {
  // Does what one start does: reads ahead, runs the stage and gives the table time to be written.
  // The hash is taken out before the context is emptied, so each call begins without a map. A null
  // result means that the stage failed.
  const auto readAhead = [&] {
    auto command = LoadAndParseRewriterCommand::create(context);
    command->readAhead();
    const std::string outcome = run(command);
    loop.advance(10);  // the table's write, on the pool
    auto hash = context->hash;
    URLRewriter::instance.reset();
    context->urlRewriter.reset();
    context->hash.reset();
    return outcome == "complete" ? hash : nullptr;
  };
  const auto image = storage(std::string("rewriterMobile.js") + MapImage::SUFFIX);
  store()->set("version", "v5");
  vorn::test::writeFile(storage("rewriterMobile.js"), sampleMap().dump());
  ASSERT_TRUE(readAhead());
  ASSERT_TRUE(std::filesystem::exists(image)) << "kept after the text was decoded";

  // A table made for this very copy is taken instead of the text: one that
  // says something else shows it.
  ResourceTable::Builder b;
  // The content differs from the copy's text on purpose. A table that agreed with it could not
  // show which of the two was used.
  b.add("only.in.the.table", "only.1.png");
  const ResourceTable other = std::move(b).build();
  const auto copy = storage("rewriterMobile.js");
  // The stamp and the sample are taken from the copy as it lies there now, which makes this table
  // pass as the one made from it. Both calls need the file to exist, since their results are
  // dereferenced unchecked.
  vorn::test::writeFile(image, MapImage::encode(other, {}, *vorn::platform::FileSystem::stampOf(copy), *MapImage::sampleOfFile(copy)));
  auto taken = readAhead();
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->contains("only.in.the.table"));
  EXPECT_FALSE(taken->contains("VornMobileClasses.swf"));

  // The copy rewritten: its text counts, and the table is made again.
  vorn::test::writeFile(storage("rewriterMobile.js"), sampleMap("locale.bbb.js").dump());
  // "locale.bbb.js" is one character longer than "locale.aa.js", so the rewritten copy differs in
  // size as well as in content. The table written above no longer belongs to it and must not be
  // taken.
  taken = readAhead();
  ASSERT_TRUE(taken);
  EXPECT_TRUE(taken->contains("locale.js"));
  EXPECT_FALSE(taken->contains("only.in.the.table"));
  taken = readAhead();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->find("locale.js")->md5Name, "locale.bbb.js") << "the table made again is the copy's";

  // A damaged table is passed over.
  vorn::test::writeFile(image, "not a table");
  taken = readAhead();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->find("locale.js")->md5Name, "locale.bbb.js");
  // Passing over the damaged table is not all: after the text was decoded, a new table was written
  // in its place, so the next start can use one again.
  EXPECT_NE(vorn::test::readFile(image), "not a table");
}

TEST_F(StageCommandsTest, AReadAheadThatDoesNotDecodeLeavesTheFailureToTheOrdinaryRead) {
  store()->set("version", "v5");
  vorn::test::writeFile(storage("rewriterMobile.js"), "{\"a\": {\"name\": \"a.1\"");
  auto command = LoadAndParseRewriterCommand::create(context);
  // The failed decoding ahead reports nothing itself. The single "rewriterParseError" below shows
  // that the failure is counted once, by the stage's own read, and that the version is dropped as
  // it is without a read ahead.
  command->readAhead();
  const std::string outcome = run(command);
  EXPECT_EQ(outcome.rfind("fail: ", 0), 0u);
  EXPECT_GT(outcome.size(), 6u) << "with the decoder's message";
  EXPECT_EQ(stats, (Lines{"rewriterParseError"}));
  EXPECT_FALSE(persisted().contains("version")) << "fetched afresh next time";
}

// --- string file ------------------------------------------------------------

TEST_F(StageCommandsTest, LocaleStageNeedsTheMap) {
  // installRewriter() is not called here, so the context holds no rewriter. The spelling
  // "LoadAndParseLocalCommand" is the command's own text, and the checks have to match it as it
  // is.
  EXPECT_EQ(run(LoadAndParseLocaleCommand::create(context)), "fail: urlRewriter not found in LoadAndParseLocalCommand");
  EXPECT_TRUE(console.contains("LoadAndParseLocalCommand.execute()"));
  EXPECT_TRUE(console.contains("urlRewriter not found in LoadAndParseLocalCommand"));
}

TEST_F(StageCommandsTest, AMapWithoutTheStringFileKeepsTheBuiltInStrings) {
  // A map without locale.js is no failure: the stage completes with no request and no statistics
  // action, and a built-in string reads the same before and after.
  installRewriter(sampleMap(""));
  const std::string before = vorn::locale::Locale::getString("nick_ok");
  EXPECT_EQ(run(LoadAndParseLocaleCommand::create(context)), "complete");
  EXPECT_TRUE(console.contains("locale.js not found in urlRewriter"));
  EXPECT_TRUE(http.requests().empty());
  EXPECT_TRUE(stats.empty());
  EXPECT_EQ(vorn::locale::Locale::getString("nick_ok"), before);
}

TEST_F(StageCommandsTest, TheRecordedStoredNameReadsTheLocalCopy) {
  installRewriter(sampleMap());
  // The recorded name equals the map's stored name, and that alone makes the stage read the local
  // copy. The file lies in the storage root under its stored name, not as locale.js.
  store()->set("downloaded", json{{"locale.js", {{"name", "locale.aa.js"}}}});
  vorn::test::writeFile(storage("locale.aa.js"), R"({"stage_test_key": "из файла"})");
  EXPECT_EQ(run(LoadAndParseLocaleCommand::create(context)), "complete");
  EXPECT_TRUE(http.requests().empty());
  EXPECT_EQ(stats, (Lines{"localeLoaded"}));
  EXPECT_EQ(vorn::locale::Locale::getString("stage_test_key"), "из файла");
}

TEST_F(StageCommandsTest, ANewStoredNameDownloadsRecordsAndMerges) {
  installRewriter(sampleMap());
  // The record names another stored file than the map does, so the stage has to download.
  store()->set("downloaded", json{{"locale.js", {{"name", "locale.old.js"}}}});
  http.on(kServer + "locale.aa.js", Answer::ok(R"({"stage_test_key": "new"})"));
  EXPECT_EQ(run(LoadAndParseLocaleCommand::create(context)), "complete");
  EXPECT_EQ(http.urls(), (Lines{kServer + "locale.aa.js"})) << "no cache-busting query";
  EXPECT_EQ(stats, (Lines{"localeDownloaded", "localeLoaded"}));
  EXPECT_EQ(vorn::locale::Locale::getString("stage_test_key"), "new");
  // The whole record is compared: it holds the name only, and the map's size is not copied into
  // it. The body is 25 bytes while the map says 20, so this stage does not turn a file down for
  // its size.
  EXPECT_EQ(persisted()["downloaded"]["locale.js"], (json{{"name", "locale.aa.js"}}));
}

TEST_F(StageCommandsTest, AFailedStringFileDownloadFailsTheStage) {
  installRewriter(sampleMap());
  http.on(kServer + "locale.aa.js", Answer::ioError());
  EXPECT_EQ(run(LoadAndParseLocaleCommand::create(context)), "fail: locale.js not loaded from server");
  EXPECT_EQ(stats, (Lines{"localeDownloadError"}));
  // Without a record the next start cannot take the file for present, so it will try the download
  // again.
  EXPECT_FALSE(store()->object("downloaded")->has("locale.js"));
}

TEST_F(StageCommandsTest, ARecordedButDeletedStringFileLeavesTheBuiltInStrings) {
  installRewriter(sampleMap());
  // The record matches but no file is written to the storage. Unlike the map stage, this one does
  // not download after a failed read: it reports "localeError" and still completes.
  store()->set("downloaded", json{{"locale.js", {{"name", "locale.aa.js"}}}});
  EXPECT_EQ(run(LoadAndParseLocaleCommand::create(context)), "complete");
  EXPECT_TRUE(http.requests().empty());
  EXPECT_EQ(stats, (Lines{"localeError"}));
}

TEST_F(StageCommandsTest, AnUndecodableStringFileFailsAndLosesItsRecord) {
  installRewriter(sampleMap());
  store()->set("downloaded", json{{"locale.js", {{"name", "locale.aa.js"}}}, {"other", {{"name", "o.1"}}}});
  // Puts both records on disk first. If locale.js is missing after the store is reopened, its
  // removal was written out too, and "other" shows that only the one record was dropped.
  store()->flush();
  // Valid JSON but not an object, so it parses and still cannot serve as a string table.
  vorn::test::writeFile(storage("locale.aa.js"), R"(["not", "an", "object"])");
  const std::string before = vorn::locale::Locale::getString("nick_ok");
  const std::string outcome = run(LoadAndParseLocaleCommand::create(context));
  EXPECT_EQ(outcome.rfind("fail: ", 0), 0u) << outcome;
  EXPECT_EQ(stats, (Lines{"localeParseError"}));
  EXPECT_EQ(vorn::locale::Locale::getString("nick_ok"), before);
  const json kept = persisted()["downloaded"];
  EXPECT_FALSE(kept.contains("locale.js"));
  EXPECT_TRUE(kept.contains("other"));
}

TEST_F(StageCommandsTest, AnUnsafeStoredNameForTheStringFileIsNeverFetched) {
  // Outside the root, or the map's own copy below it.
  for (const char* stored : {"../locale.js", "rewriterMobile.js"}) {
    // The first name leads out of the storage root. The second stays inside but would put the
    // string file over the map's copy, which is why that copy's content is compared at the end.
    SCOPED_TRACE(stored);
    vorn::test::writeFile(storage("rewriterMobile.js"), "the map's copy");
    installRewriter(sampleMap(stored));
    http.clearRequests();
    // Without this the message logged for the first name would also satisfy the check for the
    // second.
    console.clear();
    EXPECT_EQ(run(LoadAndParseLocaleCommand::create(context)), "complete");
    EXPECT_TRUE(http.requests().empty());
    EXPECT_TRUE(console.contains("locale.js has an unsafe stored name"));
    EXPECT_EQ(vorn::test::readFile(storage("rewriterMobile.js")), "the map's copy");
  }
}

// --- level list -------------------------------------------------------------

TEST_F(StageCommandsTest, TheLevelPicksTheListFile) {
  installRewriter(sampleMap());
  // Both ends of each range are tried: 0 and 4 give list 4, 5 and 18 give list 19, and from 19 on
  // it is list 99. The largest 32-bit level must land in the last range too, without wrapping
  // round.
  const std::pair<std::uint32_t, const char*> cases[] = {{0, "4"},    {4, "4"},   {5, "19"},         {18, "19"},
                                                         {19, "99"}, {99, "99"}, {4294967295u, "99"}};
  for (const auto& [level, file] : cases) {
    SCOPED_TRACE(level);
    EXPECT_EQ(LoadAndParseLevelRewriterCommand::create(context, level)->url(),
              kServer + "rewriterMobile_" + file + ".js?version=v5");
  }
}

TEST_F(StageCommandsTest, TheVersionIsOneEncodedValueOfTheListQuery) {
  installRewriter(sampleMap());
  // Encoding keeps the version one value: "&" becomes %26 and cannot start a second parameter, and
  // "#" becomes %23 and cannot cut the query short. The last case ends in a two-byte UTF-8 letter,
  // encoded byte by byte as %D0%B2.
  const std::pair<const char*, const char*> cases[] = {
      {"20251224.7", "20251224.7"},
      {"7 a&level=99#x", "7%20a%26level%3D99%23x"},
      {"../../v?x=1/\xd0\xb2", "..%2F..%2Fv%3Fx%3D1%2F%D0%B2"},
  };
  for (const auto& [version, query] : cases) {
    SCOPED_TRACE(version);
    context->version = version;
    EXPECT_EQ(LoadAndParseLevelRewriterCommand::create(context, 2)->url(),
              kServer + "rewriterMobile_4.js?version=" + query);
  }
}

TEST_F(StageCommandsTest, ALevelListIsFetchedOnceAndThenTakenFromTheStore) {
  installRewriter(sampleMap());
  // Level 7 falls into list 19. The request goes to the .gz variant, but the log and the store use
  // this plain address, so a later start compares against the plain one.
  const std::string url = kServer + "rewriterMobile_19.js?version=v5";
  http.on(kServer + "rewriterMobile_19.js.gz?version=v5", Answer::ok(vorn::test::gzipped(R"({"a.swf":1,"b.png":1})")));
  EXPECT_EQ(run(LoadAndParseLevelRewriterCommand::create(context, 7)), "complete");
  EXPECT_EQ(http.urls(), (Lines{kServer + "rewriterMobile_19.js.gz?version=v5"}));
  EXPECT_TRUE(console.contains("LoadAndParseLevelRewriterCommand.execute"));
  EXPECT_TRUE(console.contains(url));
  EXPECT_TRUE(console.contains("LoadAndParseLevelRewriterCommand.loadCompleteHandler(event)"));
  EXPECT_EQ(URLRewriter::instance->neededForLevelHash.size(), 2u);
  EXPECT_TRUE(URLRewriter::instance->neededForLevelHash.contains("b.png"));
  const json saved = persisted();
  EXPECT_EQ(saved["levelRewriterUrl"], url);
  EXPECT_EQ(saved["neededForLevelHash"], (json{{"a.swf", 1}, {"b.png", 1}}));

  // A fresh rewriter (a new sign-in) gets the stored list without a request.
  installRewriter(sampleMap());
  http.clearRequests();
  console.clear();
  EXPECT_EQ(run(LoadAndParseLevelRewriterCommand::create(context, 7)), "complete");
  EXPECT_TRUE(http.requests().empty());
  EXPECT_TRUE(console.contains("LoadAndParseLevelRewriterCommand allready loaded"));
  EXPECT_TRUE(URLRewriter::instance->neededForLevelHash.contains("a.swf"));
  EXPECT_TRUE(stats.empty());

  // Another version is another address.
  context->version = "v6";
  // The stored address ends in version=v5 and no longer matches, so the list is fetched again. It
  // replaces the one in memory: a.swf is gone afterwards.
  http.on(kServer + "rewriterMobile_19.js.gz?version=v6", Answer::ok(vorn::test::gzipped(R"({"c.swf":1})")));
  EXPECT_EQ(run(LoadAndParseLevelRewriterCommand::create(context, 7)), "complete");
  EXPECT_EQ(http.requests().size(), 1u);
  EXPECT_TRUE(URLRewriter::instance->neededForLevelHash.contains("c.swf"));
  EXPECT_FALSE(URLRewriter::instance->neededForLevelHash.contains("a.swf"));
}

TEST_F(StageCommandsTest, AnUnusableLevelListFailsWithoutMessageAndKeepsTheStoredOne) {
  installRewriter(sampleMap());
  const json oldList = {{"kept.swf", 1}};
  // Nested some hundreds deep a list still parses but no longer fits the
  // store; far deeper, copying it would overflow the stack.
  auto nested = [](std::size_t depth) { return "{\"a\": " + std::string(depth, '[') + std::string(depth, ']') + "}"; };
  for (const std::string& body : {std::string(""), std::string("not json"), std::string("[1, 2]"), std::string("null"),
                                 std::string("\"text\""), std::string("{\"a\":"), nested(600), nested(200000)}) {
    SCOPED_TRACE(body.substr(0, 40));
    // The stored address has version=v1, so the stored list does not count for "v5" and a request
    // is made. After the failure the address and the list must both be the old ones: a new address
    // beside the old list would make the next start take that list for the current one.
    store()->set("levelRewriterUrl", kServer + "rewriterMobile_4.js?version=v1");
    store()->set("neededForLevelHash", oldList);
    store()->flush();
    stats.clear();
    http.on(kServer + "rewriterMobile_4.js.gz?version=v5", Answer::ok(vorn::test::gzipped(body)));
    // Nothing follows "fail: " because the reason is empty, unlike a failed load, which carries
    // the error text.
    EXPECT_EQ(run(LoadAndParseLevelRewriterCommand::create(context, 2)), "fail: ");
    EXPECT_EQ(stats, (Lines{"levelRewriterParseError"}));
    const json saved = persisted();
    EXPECT_EQ(saved["levelRewriterUrl"], kServer + "rewriterMobile_4.js?version=v1");
    EXPECT_EQ(saved["neededForLevelHash"], oldList);
  }
}

TEST_F(StageCommandsTest, ALevelListThatCannotBeLoadedFailsWithTheErrorText) {
  installRewriter(sampleMap());
  // The prefix matches both the .js.gz variant and the plain .js address, so every attempt gets
  // the 500. One try for the variant and three for the plain list make the 4 requests, and the
  // error text names the plain address.
  http.onPrefix(kServer + "rewriterMobile_99.js", Answer::withStatus(500));
  const std::string outcome = run(LoadAndParseLevelRewriterCommand::create(context, 30));
  EXPECT_EQ(http.requests().size(), 4u) << "the variant once, the plain list three times";
  const std::string text = HttpTransport::statusErrorText(kServer + "rewriterMobile_99.js?version=v5", 500);
  EXPECT_EQ(outcome, "fail: LoadAndParseLevelRewriterCommand " + text);
  EXPECT_TRUE(console.contains("LoadAndParseLevelRewriterCommand.loadingErrorHandler" + text));
  EXPECT_EQ(stats, (Lines{"levelRewriterLoadError"}));

  // A security failure ends it the same way, at once.
  http.clearRequests();
  stats.clear();
  // A security error is not retried, and the stage does not go on from the .gz variant to the
  // plain list either: one request ends it.
  http.onPrefix(kServer + "rewriterMobile_19.js", Answer::securityError());
  const std::string secure = run(LoadAndParseLevelRewriterCommand::create(context, 10));
  EXPECT_EQ(http.requests().size(), 1u);
  EXPECT_EQ(secure.rfind("fail: LoadAndParseLevelRewriterCommand Error #2048", 0), 0u) << secure;
  EXPECT_EQ(stats, (Lines{"levelRewriterLoadError"}));
}

TEST_F(StageCommandsTest, AStoredLevelListThatIsNoObjectIsFetchedAgain) {
  installRewriter(sampleMap());
  // The address is exactly the one level 1 asks for, so only the form of the stored list, a string
  // instead of an object, can send the stage to the server.
  store()->set("levelRewriterUrl", kServer + "rewriterMobile_4.js?version=v5");
  store()->set("neededForLevelHash", "damaged");
  http.on(kServer + "rewriterMobile_4.js.gz?version=v5", Answer::ok(vorn::test::gzipped(R"({"x":1})")));
  EXPECT_EQ(run(LoadAndParseLevelRewriterCommand::create(context, 1)), "complete");
  EXPECT_EQ(http.requests().size(), 1u);
  EXPECT_TRUE(URLRewriter::instance->neededForLevelHash.contains("x"));
}

}  // namespace
