// The resource update on the manual loop: level list, storage moves,
// clean-up, the choice and split of the files, writing and recording, the
// progress counts, stop, and both ends with their statistics.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/commands/CommandEvent.h"
#include "platform/events/ProgressEvent.h"
#include "platform/values/Xml.h"
#include "resources/update/CheckedFolders.h"
#include "resources/update/DownloadTarResourcesCommand.h"
#include "resources/MapChecksums.h"
#include "resources/update/UpdateStats.h"
#include "TarFixtures.h"
#include "unit/resources/ResourceTestSupport.h"

using namespace vorn::resources;
using namespace vorn::platform;
using vorn::core::PreloadContext;
using Answer = vorn::platform::testing::ScriptedHttpTransport::Answer;
using Names = std::vector<std::string>;
using nlohmann::json;
namespace tar = vorn::test::tar;
namespace fs = std::filesystem;

namespace {

const std::string kDomain = "http://h:8080";
const std::string kServer = kDomain + "/vorn/";
const std::string kBundle = kDomain + "/bundle";
const std::string kLevelList = kServer + "rewriterMobile_19.js";  // levels 5 to 18

std::string content(const std::string& name, std::size_t size) {
  std::string s;
  while (s.size() < size) s += name + ";";
  s.resize(size);
  return s;
}

struct Asset {
  std::string stored;
  std::string data;
};

class UpdateTest : public vorn::test::ResourceTest {
 protected:
  UpdateTest() {
    UpdateStats::setHook([this](const std::string& a) { updateStats.push_back(a); });
    context = newRecord();
    context->parseXML(*parseXml("<config><domain>" + kDomain + "</domain><serverPath>/vorn/</serverPath></config>"));
    context->version = "v5";
    context->level = 7;

    // Wanted by the lists of level 7: the game module and the interface
    // (download set), a preloaded bundle, sounds (download set); wanted by
    // the level list only: world art, named by its normal-quality path.
    add("VornMobileClasses.swf", "VornMobileClasses.a1.swf", 3000);
    add("lib/graphics/gui/swf/blocks.swf", "lib/graphics/gui/swf/blocks.b2.swf", 512);
    add("lib/sounds/click.mp3", "lib/sounds/click.c3.mp3", 700);
    add("lib/graphics/gfx/low/world/tree.arp", "lib/graphics/gfx/low/world/tree.d4.arp", 1200);
    add("lib/graphics/icons/energy.png", "lib/graphics/icons/energy.e5.png", 90);
    // Not wanted: storage art no list names, and a server entry.
    add("lib/graphics/gfx/low/effects/boom.arp", "lib/graphics/gfx/low/effects/boom.f6.arp", 100);
    add("lib/graphics/icons/clan_icons/c1.png", "lib/graphics/icons/clan_icons/c1.g7.png", 100);
    levelList = {{"lib/graphics/gfx/world/tree.arp", 1}, {"lib/graphics/gfx/effects/unknown.arp", 1}};

    // The stand-in game server: the level list, and bundles of what is asked.
    http.setHandler([this](const URLRequest& r) -> std::optional<Answer> {
      if (r.url == kBundle) {
        Names asked;
        for (const auto& [k, v] : r.form)
          if (k == "file") asked.push_back(v);
        bundleRequests.push_back(asked);
        return bundleAnswer(asked);
      }
      if (r.url.rfind(kLevelList + ".gz?", 0) == 0) return levelListAnswer;
      if (r.url.rfind(kLevelList + "?", 0) == 0) return Answer::withStatus(500);
      return std::nullopt;
    });
  }
  ~UpdateTest() override {
    UpdateStats::setHook({});
    DownloadTarResourcesCommand::resetForTesting();
  }

  void add(const std::string& logical, const std::string& stored, std::size_t size) {
    assets[logical] = {stored, content(logical, size)};
    order.push_back(logical);
  }
  // In the order the assets were added, which is the map's order.
  nlohmann::ordered_json mapJson(bool withDigests = false) const {
    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    for (const auto& name : order) {
      const auto& a = assets.at(name);
      m[name] = {{"name", a.stored}, {"size", a.data.size()}};
      if (withDigests)
        m[name]["sha256"] = MapChecksums::hex(MapChecksums::of(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(a.data.data()), a.data.size())));
    }
    return m;
  }
  // The map stage's work: the rewriter, installed, and its file in the root.
  void installMap(bool withDigests = false) {
    auto text = mapJson(withDigests).dump();
    vorn::test::writeFile(storage("rewriterMobile.js"), text);
    auto r = URLRewriter::fromText(text, kServer, settings);
    r->prepare(context->level);
    context->urlRewriter = r;
    context->hash = r->hash();
    URLRewriter::instance = r;
  }
  std::string tarOf(const Names& names, const Names& strangers = {}) const {
    tar::Bytes a;
    for (const auto& n : names) {
      auto it = served.count(n) ? served.find(n) : served.end();
      const std::string& data = it != served.end() ? it->second : assets.at(n).data;
      tar::addFile(a, n, tar::Bytes(data.begin(), data.end()));
    }
    for (const auto& n : strangers) tar::addFile(a, n, tar::content(10, 1));
    tar::addEnd(a);
    return std::string(a.begin(), a.end());
  }
  // Every bundle in pieces of 1000 bytes, 10 ms apart.
  Answer bundleAnswer(const Names& asked) const {
    if (bundleOverride) return *bundleOverride;
    std::string body = tarOf(asked);
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < body.size(); i += 1000) pieces.push_back(body.substr(i, 1000));
    return Answer::pieces(pieces, 10);
  }

  std::shared_ptr<DownloadTarResourcesCommand> make(std::uint32_t level, std::uint32_t streams = 1) {
    auto c = std::make_shared<DownloadTarResourcesCommand>(context, level, streams);
    c->addTypedListener<ProgressEvent>(DownloadTarResourcesCommand::PROGRESS, [this](ProgressEvent& e) {
      progress.push_back({static_cast<int>(e.bytesLoaded), static_cast<int>(e.bytesTotal)});
    });
    c->onComplete([this](CommandEvent& e) {
      ++completions;
      completedWithContext = vorn::core::AbstractPreloadContextCommand::contextOf(e.result) == context;
    });
    c->onFail([this](CommandEvent&) { ++failures; });
    commands.push_back(c);
    return c;
  }
  json registry() { return store()->get("downloaded"); }
  // As an earlier update leaves them: written and recorded.
  void storeAndRecord(const Names& names) {
    for (const auto& n : names) {
      vorn::test::writeFile(storage(assets[n].stored), assets[n].data);
      store()->object("downloaded")->set(n, {{"name", assets[n].stored}});
    }
  }
  bool storedWhole(const std::string& logical) {
    const auto& a = assets.at(logical);
    return fs::exists(storage(a.stored)) && vorn::test::readFile(storage(a.stored)) == a.data;
  }

  std::shared_ptr<PreloadContext> context;
  std::map<std::string, Asset> assets;
  Names order;
  std::map<std::string, std::string> served;  // bodies the server sends instead of the real ones
  std::optional<Answer> bundleOverride;
  json levelList;
  Answer levelListAnswer = Answer::withStatus(500);
  std::vector<Names> bundleRequests;
  std::vector<std::pair<int, int>> progress;
  std::vector<std::string> updateStats;
  std::vector<std::shared_ptr<DownloadTarResourcesCommand>> commands;
  int completions = 0, failures = 0;
  bool completedWithContext = false;

  void serveLevelList() { levelListAnswer = Answer::ok(vorn::test::gzipped(levelList.dump())); }
};

const Names kWanted = {"VornMobileClasses.swf", "lib/graphics/gui/swf/blocks.swf", "lib/sounds/click.mp3",
                       "lib/graphics/gfx/low/world/tree.arp", "lib/graphics/icons/energy.png"};

TEST_F(UpdateTest, DownloadsWritesAndRecordsEveryMissingWantedFile) {
  installMap(true);
  serveLevelList();
  auto c = make(8);
  c->execute();
  loop.advance(1000);

  ASSERT_EQ(completions, 1);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(completedWithContext);
  EXPECT_TRUE(c->finished());
  ASSERT_EQ(bundleRequests.size(), 1u);
  EXPECT_EQ(bundleRequests[0], kWanted) << "in the map's order, chosen by the lists and the level list";
  for (const auto& n : kWanted) EXPECT_TRUE(storedWhole(n)) << n;
  EXPECT_FALSE(fs::exists(storage(assets["lib/graphics/gfx/low/effects/boom.arp"].stored)));

  // Recorded and on disk for the next run.
  json saved = persisted();
  ASSERT_TRUE(saved["downloaded"].is_object());
  EXPECT_EQ(saved["downloaded"].size(), kWanted.size());
  EXPECT_EQ(saved["downloaded"]["lib/sounds/click.mp3"], (json{{"name", "lib/sounds/click.c3.mp3"}}));
  EXPECT_EQ(saved["domain"], kDomain);

  // One step per file as it is recorded (and one more as the archive ends,
  // with nothing left to count), never backwards, in counts of files.
  std::set<int> steps;
  for (std::size_t i = 0; i < progress.size(); ++i) {
    EXPECT_EQ(progress[i].second, 5);
    if (i) {
      EXPECT_GE(progress[i].first, progress[i - 1].first);
    }
    steps.insert(progress[i].first);
  }
  EXPECT_EQ(steps, (std::set<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(progress.size(), 6u);
  EXPECT_EQ(progress.back(), (std::pair<int, int>{5, 5}));
  EXPECT_DOUBLE_EQ(c->progress(), 1.0);
  EXPECT_EQ(updateStats, Names{UpdateStats::TAR_LOADED});
  EXPECT_EQ(DownloadTarResourcesCommand::lastCompletedLevel, 8);
  for (const char* line : {"DownloadTarResourcesCommand.download() 5 1", "DownloadTarResourcesCommand.updateCompleteHandler",
                           "TimeOperation, name: deleteOldFiles", "TimeOperation, name: DownloadTarResourcesCommand",
                           // 3000 + 512 + 700 + 1200 + 90
                           "DownloadTarResourcesCommand: 5 files stored, 5502 bytes"})
    EXPECT_TRUE(console.contains(line)) << line;
}

TEST_F(UpdateTest, TheUpdateEndsOnlyOnceEveryWrittenFileIsRecorded) {
  installMap(true);
  serveLevelList();
  bundleOverride = Answer::ok(tarOf(kWanted));
  loop.setHoldBackgroundWork(true);  // the disk is slow
  auto c = make(8);
  c->execute();
  loop.advance(1000);
  EXPECT_FALSE(c->finished()) << "the archive is over, the files are not on disk yet";
  EXPECT_TRUE(registry().empty());
  EXPECT_TRUE(progress.size() <= 1u);
  loop.runBackgroundWork();
  loop.setHoldBackgroundWork(false);
  loop.advance(0);
  EXPECT_TRUE(c->finished());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(registry().size(), kWanted.size());
  for (const auto& n : kWanted) EXPECT_TRUE(storedWhole(n)) << n;
}

TEST_F(UpdateTest, WritesThatFallBehindHoldTheDownloadAndTheLoopWritesNothing) {
  // Large interface files, more of them than the writes may hold at once.
  Names all = kWanted;
  for (int i = 0; i < 6; ++i) {
    const std::string n = "lib/graphics/gui/swf/big" + std::to_string(i) + ".swf";
    add(n, "lib/graphics/gui/swf/big" + std::to_string(i) + ".f" + std::to_string(i) + ".swf", 1500000);
    all.push_back(n);
  }
  installMap(true);
  serveLevelList();
  const std::string body = tarOf(all);
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < body.size(); i += 65536) pieces.push_back(body.substr(i, 65536));
  bundleOverride = Answer::pieces(pieces, 1);
  loop.setHoldBackgroundWork(true);  // the disk is slow
  auto c = make(8);
  c->execute();
  loop.advance(1000);
  // The small files and as many large ones as the bound takes (one past it)
  // went to the pool, none was written here, and the download waits.
  EXPECT_FALSE(c->finished());
  EXPECT_EQ(loop.pendingBackgroundWork(), kWanted.size() + StoredFileWriter::MAX_PENDING_BYTES / 1500000 + 1);
  EXPECT_TRUE(registry().empty());
  for (const auto& n : all) EXPECT_FALSE(fs::exists(storage(assets[n].stored))) << n;
  loop.advance(60000);
  EXPECT_FALSE(c->finished()) << "held for the disk, not timed out";
  loop.runBackgroundWork();
  loop.setHoldBackgroundWork(false);
  loop.advance(1000);
  EXPECT_TRUE(c->finished());
  EXPECT_EQ(updateStats, Names{UpdateStats::TAR_LOADED});
  for (const auto& n : all) EXPECT_TRUE(storedWhole(n)) << n;
  EXPECT_EQ(registry().size(), all.size());
}

TEST_F(UpdateTest, ALevelAlreadyDoneInThisRunEndsAtOnceWithoutAnyRequest) {
  installMap();
  serveLevelList();
  make(8)->execute();
  loop.advance(1000);
  http.clearRequests();
  updateStats.clear();
  completions = 0;
  for (std::uint32_t level : {8u, 3u}) {
    SCOPED_TRACE(level);
    auto c = make(level);
    c->execute();
    EXPECT_TRUE(c->finished());
    EXPECT_TRUE(http.requests().empty());
  }
  EXPECT_EQ(completions, 2);
  EXPECT_EQ(updateStats, (Names{UpdateStats::TAR_LOADED, UpdateStats::TAR_LOADED}));
  // Each successful end records its own level, also a lower one.
  EXPECT_EQ(DownloadTarResourcesCommand::lastCompletedLevel, 3);
}

TEST_F(UpdateTest, NothingMissingEndsWithoutProgressOrBundle) {
  installMap();
  serveLevelList();
  storeAndRecord(kWanted);
  auto c = make(8);
  c->execute();
  loop.advance(1000);
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(bundleRequests.empty());
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(updateStats, Names{UpdateStats::TAR_LOADED});
}

// The next start takes a folder as the last one found it while the folder
// stays as it was, and reads a changed one again.
TEST_F(UpdateTest, WhatTheCleanUpFoundInTheFoldersIsKeptAndAChangedFolderIsReadAgain) {
  installMap();
  serveLevelList();
  storeAndRecord(kWanted);
  store()->flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  const auto kept = DownloadTarResourcesCommand::checkedFoldersFile();
  auto start = [&] {
    DownloadTarResourcesCommand::resetForTesting();
    bundleRequests.clear();
    auto c = make(8);
    c->folderSettleNs = 30'000'000;
    c->execute();
    loop.advance(1000);
    EXPECT_TRUE(c->finished());
  };

  start();
  EXPECT_TRUE(bundleRequests.empty());
  // The root and the four folders of the wanted files.
  EXPECT_EQ(CheckedFolders::load(kept).size(), 5u);
  const std::string first = vorn::test::readFile(kept);
  start();
  EXPECT_TRUE(bundleRequests.empty());
  EXPECT_EQ(vorn::test::readFile(kept), first) << "nothing new to keep";

  fs::remove(storage(assets["lib/sounds/click.mp3"].stored));
  start();
  ASSERT_EQ(bundleRequests.size(), 1u);
  EXPECT_EQ(bundleRequests[0], Names{"lib/sounds/click.mp3"});
  EXPECT_TRUE(storedWhole("lib/sounds/click.mp3"));
}

TEST_F(UpdateTest, TheFilesAreSplitIntoSubDownloadsRunOneAfterAnother) {
  for (int i = 0; i < 7 - 5; ++i)
    add("lib/sounds/extra" + std::to_string(i) + ".mp3", "lib/sounds/extra" + std::to_string(i) + ".x.mp3", 50);
  installMap();
  serveLevelList();
  struct Case {
    std::uint32_t streams;
    std::vector<std::size_t> sizes;
  };
  for (const auto& k : std::vector<Case>{{3, {2, 3, 2}}, {7, {7}}, {9, {7}}, {1, {7}}}) {
    SCOPED_TRACE(k.streams);
    DownloadTarResourcesCommand::resetForTesting();
    store()->remove("downloaded");
    URLRewriter::instance.reset();
    installMap();
    bundleRequests.clear();
    auto c = make(8, k.streams);
    c->execute();
    loop.advance(5);  // the level list; the first request is under way
    ASSERT_EQ(bundleRequests.size(), 1u) << "one sub-download at a time";
    loop.advance(2000);
    std::vector<std::size_t> sizes;
    Names all;
    for (const auto& r : bundleRequests) {
      sizes.push_back(r.size());
      all.insert(all.end(), r.begin(), r.end());
    }
    EXPECT_EQ(sizes, k.sizes);
    EXPECT_EQ(all.size(), 7u);
    EXPECT_EQ(registry().size(), 7u);
    EXPECT_TRUE(c->finished());
  }
}

TEST_F(UpdateTest, CleanUpBeforeChoosing) {
  installMap();
  serveLevelList();
  auto registry = store()->object("downloaded");
  // An older version of the game module, recorded under its old name.
  vorn::test::writeFile(storage("VornMobileClasses.old.swf"), "old module");
  registry->set("VornMobileClasses.swf", {{"name", "VornMobileClasses.old.swf"}});
  // A recorded file that has gone from the disk.
  registry->set("lib/sounds/click.mp3", {{"name", "lib/sounds/click.c3.mp3"}});
  // A name the map no longer has.
  vorn::test::writeFile(storage("lib/sounds/retired.z9.mp3"), "retired");
  registry->set("lib/sounds/retired.mp3", {{"name", "lib/sounds/retired.z9.mp3"}});
  // Intact and current: stays, and is not asked for.
  vorn::test::writeFile(storage(assets["lib/graphics/icons/energy.png"].stored), assets["lib/graphics/icons/energy.png"].data);
  registry->set("lib/graphics/icons/energy.png", {{"name", assets["lib/graphics/icons/energy.png"].stored}});
  store()->flush();

  make(8)->execute();
  loop.advance(1000);
  EXPECT_FALSE(fs::exists(storage("VornMobileClasses.old.swf")));
  EXPECT_FALSE(fs::exists(storage("lib/sounds/retired.z9.mp3")));
  ASSERT_EQ(bundleRequests.size(), 1u);
  EXPECT_EQ(bundleRequests[0], (Names{"VornMobileClasses.swf", "lib/graphics/gui/swf/blocks.swf", "lib/sounds/click.mp3",
                                      "lib/graphics/gfx/low/world/tree.arp"}));
  EXPECT_TRUE(storedWhole("VornMobileClasses.swf"));
  json saved = persisted()["downloaded"];
  EXPECT_FALSE(saved.contains("lib/sounds/retired.mp3"));
  EXPECT_EQ(saved["VornMobileClasses.swf"], (json{{"name", "VornMobileClasses.a1.swf"}}));
  EXPECT_EQ(saved.size(), 5u);
}

TEST_F(UpdateTest, ASubDownloadThatDeliversPartCountsTheRestAsDoneWhenItEnds) {
  installMap();
  serveLevelList();
  // Three of the five entries, then the server falls silent.
  std::string body = tarOf({kWanted[0], kWanted[1], kWanted[2]});
  body.resize(body.size() - 1024);  // no end blocks
  bundleOverride = Answer::ok(body).stalling();
  auto c = make(8);
  c->execute();
  loop.advance(1000);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {3, 5}}));
  EXPECT_FALSE(c->finished());
  loop.advance(60000);
  EXPECT_TRUE(c->finished());
  EXPECT_EQ(progress.back(), (std::pair<int, int>{5, 5}));
  EXPECT_EQ(updateStats, (Names{UpdateStats::TAR_TIMEOUT_ERROR, UpdateStats::TAR_LOADED}));
  EXPECT_EQ(registry().size(), 3u);
  EXPECT_FALSE(registry().contains(kWanted[3]));

  // The next level's update asks for the two that did not come.
  bundleOverride.reset();
  bundleRequests.clear();
  make(9)->execute();
  loop.advance(1000);
  ASSERT_EQ(bundleRequests.size(), 1u);
  EXPECT_EQ(bundleRequests[0], (Names{kWanted[3], kWanted[4]}));
  EXPECT_EQ(registry().size(), 5u);
}

TEST_F(UpdateTest, EntriesThatAreNotTheMapsFilesAreNeitherWrittenNorRecorded) {
  installMap(true);
  serveLevelList();
  std::string module = assets["VornMobileClasses.swf"].data;
  module[100] ^= 0x20;
  served["VornMobileClasses.swf"] = module;                                           // same size, other bytes
  served["lib/sounds/click.mp3"] = assets["lib/sounds/click.mp3"].data.substr(0, 10);  // short
  bundleOverride = Answer::ok(tarOf(kWanted, {"not/in/the/map.swf"}));
  auto c = make(8);
  c->execute();
  loop.advance(1000);
  EXPECT_TRUE(c->finished());
  EXPECT_EQ(updateStats, Names{UpdateStats::TAR_LOADED});
  EXPECT_FALSE(fs::exists(storage(assets["VornMobileClasses.swf"].stored)));
  EXPECT_FALSE(fs::exists(storage(assets["lib/sounds/click.mp3"].stored)));
  EXPECT_FALSE(fs::exists(storage("not/in/the/map.swf")));
  json saved = persisted()["downloaded"];
  EXPECT_EQ(saved.size(), 3u);
  EXPECT_FALSE(saved.contains("VornMobileClasses.swf"));
  EXPECT_FALSE(saved.contains("lib/sounds/click.mp3"));
  EXPECT_TRUE(console.contains("VornMobileClasses.swf is not stored: its SHA-256 is not the map's"));
  // Cut short, but the digest is what refuses it.
  EXPECT_TRUE(console.contains("lib/sounds/click.mp3 is not stored: its SHA-256 is not the map's"));
  EXPECT_EQ(c->checksumFailures(), 2u);
  EXPECT_TRUE(console.contains("not/in/the/map.swf is not stored: not in the resource map"));
  // Only what was kept counts: blocks.swf, tree.arp and energy.png.
  EXPECT_TRUE(console.contains("DownloadTarResourcesCommand: 3 files stored, 1802 bytes"));
}

TEST_F(UpdateTest, AMapCannotAimAtTheLaunchersOwnFiles) {
  // The store where the launcher keeps it, below the storage root, with
  // what one hostile map used to wipe: records, the version, the rest.
  LocalStore::closeAll();
  LocalStore::setDirectory(storage(".store"));
  store()->set("version", "v5");
  store()->set("way", "google");
  store()->object("downloaded")->set("lib/graphics/icons/energy.png", json{{"name", "lib/graphics/icons/energy.e5.png"}});
  vorn::test::writeFile(storage("lib/graphics/icons/energy.e5.png"), assets["lib/graphics/icons/energy.png"].data);
  store()->flush();
  // Wanted storage entries (sounds are in the download set) whose stored
  // names are the launcher's own places.
  const Names hostile = {".store/vornzone.journal", ".store/vornzone.snapshot", ".store", ".store/.lock",
                         "rewriterMobile.js"};
  for (std::size_t i = 0; i < hostile.size(); ++i) add("lib/sounds/h" + std::to_string(i) + ".mp3", hostile[i], 64);
  installMap();
  const std::string mapCopy = vorn::test::readFile(storage("rewriterMobile.js"));
  const auto storeFiles = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(storage(".store")))
      if (e.is_regular_file()) files[e.path().filename().string()] = vorn::test::readFile(e.path());
    return files;
  };
  serveLevelList();
  // The server sends them whether asked or not.
  Names all = kWanted;
  for (std::size_t i = 0; i < hostile.size(); ++i) all.push_back("lib/sounds/h" + std::to_string(i) + ".mp3");
  bundleOverride = Answer::ok(tarOf(all));
  const auto before = storeFiles();
  auto c = make(8);
  c->execute();
  loop.advance(1000);
  EXPECT_TRUE(c->finished());
  ASSERT_EQ(bundleRequests.size(), 1u);
  for (const auto& asked : bundleRequests[0]) EXPECT_EQ(asked.rfind("lib/sounds/h", 0), std::string::npos) << asked;
  EXPECT_EQ(vorn::test::readFile(storage("rewriterMobile.js")), mapCopy);
  // The store's files changed only by its own flushes: the records of the
  // update went in, and nothing of the map's bytes.
  for (const auto& [name, bytes] : storeFiles())
    EXPECT_EQ(bytes.find(content("lib/sounds/h0.mp3", 64)), std::string::npos) << name;
  EXPECT_EQ(storeFiles().count(".lock"), before.count(".lock"));
  const json saved = persisted();
  EXPECT_EQ(saved["version"], "v5");
  EXPECT_EQ(saved["way"], "google");
  EXPECT_TRUE(saved["downloaded"].contains("lib/graphics/icons/energy.png"));
  EXPECT_TRUE(saved["downloaded"].contains("VornMobileClasses.swf"));
  for (std::size_t i = 0; i < hostile.size(); ++i)
    EXPECT_FALSE(saved["downloaded"].contains("lib/sounds/h" + std::to_string(i) + ".mp3")) << hostile[i];
}

TEST_F(UpdateTest, WithOnlyASizeInTheMapAnEntryOfAnotherSizeIsRecordedAndTheDisagreementCounted) {
  installMap(false);  // sizes, no digests: the map of a server with stale sizes
  serveLevelList();
  served["lib/sounds/click.mp3"] = assets["lib/sounds/click.mp3"].data + "grown";
  auto c = make(8);
  c->execute();
  loop.advance(1000);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(registry().size(), kWanted.size());
  EXPECT_EQ(vorn::test::readFile(storage(assets["lib/sounds/click.mp3"].stored)), served["lib/sounds/click.mp3"]);
  EXPECT_EQ(c->sizeDisagreements(), 1u);
  EXPECT_EQ(c->checksumFailures(), 0u);
  EXPECT_EQ(console.count("lib/sounds/click.mp3 is 705 bytes, the map says 700; recorded"), 1u);
  // So the next update does not fetch it again.
  bundleRequests.clear();
  make(9)->execute();
  loop.advance(1000);
  EXPECT_TRUE(bundleRequests.empty());
}

TEST_F(UpdateTest, TheUpdateEndsOnceOnItsLastFileAndLeavesNothingRunning) {
  installMap(true);
  serveLevelList();
  std::string body = tarOf(kWanted);
  const std::string ends = body.substr(body.size() - 1024);
  body.resize(body.size() - 1024);
  struct Case {
    const char* what;
    Answer answer;
  };
  Answer late = Answer::pieces({body, ends});
  late.delays = {10, 30000};
  std::vector<Case> cases = {{"end block 30 s late", late}, {"end block never", Answer::ok(body).stalling()}};
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    DownloadTarResourcesCommand::resetForTesting();
    store()->remove("downloaded");
    for (const auto& n : kWanted) fs::remove(storage(assets[n].stored));
    bundleOverride = k.answer;
    progress.clear();
    updateStats.clear();
    completions = 0;
    console.clear();
    auto c = make(8);
    c->execute();
    loop.advance(1000);
    // Every file is recorded: the update is over, the end block or not.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(registry().size(), kWanted.size());
    const auto seen = progress;
    EXPECT_EQ(seen.back(), (std::pair<int, int>{5, 5}));
    // Nothing of it is left: no connection, no timer, and nothing is heard
    // of it again, however long the server takes.
    EXPECT_EQ(http.activeTransfers(), 0u);
    EXPECT_EQ(loop.pendingTimers(), 0u);
    loop.advance(200000);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(progress, seen);
    EXPECT_EQ(updateStats, Names{UpdateStats::TAR_LOADED});
    EXPECT_FALSE(console.contains("StreamTarLoader.timeOutHandler"));
  }
}

TEST_F(UpdateTest, EachAskedFileCountsOnceWhateverTheArchiveRepeatsOrAdds) {
  installMap();
  serveLevelList();
  // Three of the five asked, one of them twice, a map file nobody asked for
  // and a stranger; then the server falls silent.
  std::string body = tarOf({kWanted[0], kWanted[1], kWanted[0], kWanted[2], "lib/graphics/gfx/low/effects/boom.arp"},
                           {"not/in/the/map.swf"});
  body.resize(body.size() - 1024);
  bundleOverride = Answer::ok(body).stalling();
  auto c = make(8);
  c->execute();
  loop.advance(1000);
  EXPECT_EQ(completions, 0) << "two asked files have not come: the extra entries make up for nothing";
  EXPECT_EQ(c->loaded(), 3u);
  loop.advance(60000);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(c->loaded(), 5u);
  EXPECT_EQ(c->asked(), 5u);
  for (const auto& [loaded, total] : progress) {
    EXPECT_LE(loaded, 5);
    EXPECT_EQ(total, 5);
  }
  EXPECT_EQ(updateStats, (Names{UpdateStats::TAR_TIMEOUT_ERROR, UpdateStats::TAR_LOADED}));
}

TEST_F(UpdateTest, AHeaderThatClaimsGigabytesIsSkippedByTheMapsBoundAndEndsTheDownloadSoon) {
  // Small bounds from the settings: an entry may be its size + 4 kB.
  settings->downloads.entrySlack = 4096;
  settings->downloads.entryCap = 8192;
  installMap();
  serveLevelList();
  tar::Bytes a;
  const auto& module = assets["VornMobileClasses.swf"].data;
  tar::addFile(a, "VornMobileClasses.swf", tar::Bytes(module.begin(), module.end()));
  tar::append(a, tar::header("lib/graphics/gui/swf/blocks.swf", "37777777777"));
  tar::append(a, tar::content(256 * 1024, 2));
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < a.size(); i += 4096) parts.emplace_back(a.begin() + i, a.begin() + std::min(a.size(), i + 4096));
  bundleOverride = Answer::pieces(parts, 1).stalling();
  auto c = make(8);
  c->execute();
  loop.advance(1000);
  // Ended by what the five files could need, long before the time-out.
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(updateStats, (Names{UpdateStats::TAR_TIMEOUT_ERROR, UpdateStats::TAR_LOADED}));
  EXPECT_TRUE(console.contains("lib/graphics/gui/swf/blocks.swf claims 4294967295 bytes, more than the 4608 it may have"));
  EXPECT_TRUE(console.contains("bytes the files asked for could need"));
  EXPECT_EQ(registry().size(), 1u);
  EXPECT_TRUE(storedWhole("VornMobileClasses.swf"));
  EXPECT_EQ(http.activeTransfers(), 0u);
}

TEST_F(UpdateTest, AFailedLevelListStillBringsTheInterfaceAndPreloadSets) {
  installMap();
  levelListAnswer = Answer::withStatus(500);
  make(8)->execute();
  loop.advance(1000);
  ASSERT_EQ(bundleRequests.size(), 1u);
  EXPECT_EQ(bundleRequests[0], (Names{"VornMobileClasses.swf", "lib/graphics/gui/swf/blocks.swf", "lib/sounds/click.mp3",
                                      "lib/graphics/icons/energy.png"}));
  EXPECT_EQ(updateStats, Names{UpdateStats::TAR_LOADED});
}

TEST_F(UpdateTest, StopWhileTheLevelListLoadsEndsAtOnceAndTheListLeadsNowhere) {
  installMap();
  levelListAnswer = Answer::ok(vorn::test::gzipped(levelList.dump())).after(500);
  auto c = make(8);
  c->execute();
  loop.advance(100);
  c->stop();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(updateStats, Names{UpdateStats::TAR_ERROR});
  EXPECT_TRUE(console.contains("DownloadTarResourcesCommand.updateErrorHandler"));
  loop.advance(5000);
  EXPECT_TRUE(bundleRequests.empty());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(DownloadTarResourcesCommand::lastCompletedLevel, -1);
}

TEST_F(UpdateTest, StopDuringTheDownloadKeepsWhatArrivedAndLeavesTheLevelUndone) {
  installMap();
  serveLevelList();
  auto c = make(8, 3);  // 5 files: 1, 2, 2
  c->execute();
  // Until the first sub-download is over and the second has asked.
  for (int i = 0; i < 1000 && bundleRequests.size() < 2; ++i) loop.advance(1);
  ASSERT_EQ(bundleRequests.size(), 2u);
  c->stop();
  EXPECT_TRUE(c->finished());
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(updateStats, Names{UpdateStats::TAR_ERROR});
  loop.advance(120000);
  EXPECT_EQ(bundleRequests.size(), 2u) << "the third sub-download never asks";
  EXPECT_EQ(registry().size(), 1u);
  EXPECT_EQ(DownloadTarResourcesCommand::lastCompletedLevel, -1);
  EXPECT_EQ(completions, 1);

  // So a later update in this run for the same level fetches the rest.
  bundleRequests.clear();
  make(8)->execute();
  loop.advance(1000);
  ASSERT_EQ(bundleRequests.size(), 1u);
  EXPECT_EQ(bundleRequests[0].size(), 4u);
  EXPECT_EQ(registry().size(), 5u);
}

TEST_F(UpdateTest, FilesOfAnEarlierCacheRootAreDroppedAndEverythingIsFetchedAgain) {
  installMap();
  serveLevelList();
  vorn::test::writeFile(cache("lib/sounds/click.c3.mp3"), "from the cache root");
  storeAndRecord(kWanted);
  make(8)->execute();
  loop.advance(1000);
  EXPECT_TRUE(console.contains("ставим заново всё"));
  EXPECT_FALSE(fs::exists(cache("lib")));
  ASSERT_EQ(bundleRequests.size(), 1u);
  EXPECT_EQ(bundleRequests[0], kWanted);
  EXPECT_EQ(registry().size(), kWanted.size());
}

TEST_F(UpdateTest, TheMoveToTheCacheRootDeletesTheOldCopiesThenDownloadsThere) {
  settings->useCacheDirectory = true;
  installMap();
  vorn::test::writeFile(cache("rewriterMobile.js"), mapJson().dump());
  serveLevelList();
  // The old root: art of both qualities, the module, the strings, the map
  // and the table kept beside it.
  for (const char* f : {"lib/graphics/gfx/characters/m.arp", "lib/graphics/gfx/low/characters/m.arp",
                        "lib/sounds/click.c3.mp3", "VornMobileClasses.a1.swf", "locale.q1.js", "rewriterMobile.js",
                        "rewriterMobile.js.table"})
    vorn::test::writeFile(storage(f), "old");
  auto registry = store()->object("downloaded");
  registry->set("locale.js", {{"name", "locale.q1.js"}});
  registry->set("VornMobileClasses.swf", {{"name", "VornMobileClasses.a1.swf"}});
  store()->flush();
  loop.setHoldBackgroundWork(true);
  std::vector<std::pair<int, int>> moving;
  auto c = make(8);
  c->addTypedListener<ProgressEvent>(DownloadTarResourcesCommand::MOVING_FILES_PROGRESS, [&](ProgressEvent& e) {
    moving.push_back({static_cast<int>(e.bytesLoaded), static_cast<int>(e.bytesTotal)});
  });
  c->execute();
  loop.advance(100);
  // The unused quality went at once; the five old items wait for the worker.
  EXPECT_FALSE(fs::exists(storage("lib/graphics/gfx/characters")));
  EXPECT_TRUE(fs::exists(storage("lib/graphics/gfx/low/characters/m.arp")));
  EXPECT_EQ(updateStats, Names{UpdateStats::FILES_START_MOVING});
  EXPECT_TRUE(bundleRequests.empty());
  EXPECT_TRUE(console.contains("5 delete "));
  loop.runBackgroundWork();
  loop.setHoldBackgroundWork(false);
  loop.advance(1000);
  EXPECT_EQ(moving, (std::vector<std::pair<int, int>>{{4, 5}, {3, 5}, {2, 5}, {1, 5}, {0, 5}}));
  for (const char* f : {"lib", "VornMobileClasses.a1.swf", "locale.q1.js", "rewriterMobile.js", "rewriterMobile.js.table"})
    EXPECT_FALSE(fs::exists(storage(f))) << f;
  EXPECT_EQ(updateStats, (Names{UpdateStats::FILES_START_MOVING, UpdateStats::FILES_MOVED, UpdateStats::TAR_LOADED}));
  EXPECT_EQ(persisted()["movedToCache"], true);
  // The records pointed into the old root: dropped, and the files fetched
  // into the new one.
  ASSERT_EQ(bundleRequests.size(), 1u);
  EXPECT_EQ(bundleRequests[0], kWanted);
  EXPECT_EQ(vorn::test::readFile(cache(assets["VornMobileClasses.swf"].stored)), assets["VornMobileClasses.swf"].data);

  // Once moved, later updates do not move again.
  updateStats.clear();
  make(9)->execute();
  loop.advance(1000);
  EXPECT_EQ(updateStats, Names{UpdateStats::TAR_LOADED});
}

TEST_F(UpdateTest, StopDuringTheMoveEndsAtOnceAndTheDeletionsStartNoDownload) {
  settings->useCacheDirectory = true;
  installMap();
  serveLevelList();
  vorn::test::writeFile(storage("lib/sounds/click.c3.mp3"), "old");
  store()->object("downloaded");
  store()->flush();
  loop.setHoldBackgroundWork(true);
  auto c = make(8);
  c->execute();
  loop.advance(100);
  c->stop();
  EXPECT_EQ(updateStats, (Names{UpdateStats::FILES_START_MOVING, UpdateStats::TAR_ERROR}));
  std::vector<int> moving;
  c->addTypedListener<ProgressEvent>(DownloadTarResourcesCommand::MOVING_FILES_PROGRESS,
                                     [&](ProgressEvent& e) { moving.push_back(static_cast<int>(e.bytesLoaded)); });
  loop.runBackgroundWork();
  loop.advance(1000);
  EXPECT_TRUE(bundleRequests.empty());
  // The deletion ended after the update: recorded, but nothing is reported
  // after the completion, neither to listeners nor as a statistics action.
  EXPECT_EQ(updateStats, (Names{UpdateStats::FILES_START_MOVING, UpdateStats::TAR_ERROR}));
  EXPECT_TRUE(moving.empty());
  EXPECT_EQ(persisted()["movedToCache"], true);
  EXPECT_EQ(completions, 1);
}

}  // namespace
