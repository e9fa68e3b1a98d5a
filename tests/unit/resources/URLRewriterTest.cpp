// Where each logical name is loaded from: the branch table of getURLByName
// with the Android lists, the downloaded registry as the store's live entry,
// on-demand downloads, flags by level, and stored names that are unsafe.
#include <gtest/gtest.h>

#include "platform/events/ErrorEvent.h"
#include "platform/net/URLLoader.h"
#include "resources/MapChecksums.h"
#include "support/NetRecorder.h"
#include "unit/resources/ResourceTestSupport.h"

using namespace vorn::resources;
using namespace vorn::platform;
using Answer = vorn::platform::testing::ScriptedHttpTransport::Answer;
using Lines = std::vector<std::string>;
using nlohmann::json;

namespace {

// Has a path after the host on purpose: it tells names resolved against this base from those
// resolved against the host alone, as the unlisted clan icon is.
const std::string kServer = "http://h:8080/vorn/";

// Logical names with the stored names they map to, picked so that the tests reach the server,
// storage, unlisted and unsafe cases. There are nine entries, ten with the font module, and a test
// below counts on that number.
std::string mapText(bool withFontModule = true) {
  json map = {
      {"lib/graphics/icons/clan_icons/c1.png", {{"name", "lib/graphics/icons/clan_icons/c1.aa.png"}, {"size", 10}}},
      {"connection-config", {{"name", "cc.11"}}},
      {"lib/graphics/gui/swf/blocks.swf", {{"name", "lib/graphics/gui/swf/blocks.33.swf"}, {"size", 3}, {"sha256", "x"}}},
      {"lib/sounds/guisfx.swf", {{"name", "lib/sounds/guisfx.44.swf"}}},
      {"lib/misc/readme.txt", {{"name", "lib/misc/readme.55.txt"}}},
      {"lib/sounds/evil.mp3", {{"name", "../../evil.mp3"}}},
      {"lib/graphics/gfx/low/creature/male_1.arp", {{"name", "lib/graphics/gfx/low/creature/male_1.66.arp"}}},
      {"t1_tutorial_intro.swf", {{"name", "t1_tutorial_intro.77.swf"}}},
      {"locale.js", {{"name", "locale.88.js"}}},
  };
  if (withFontModule) map["opensans.swf"] = {{"name", "opensans.22.swf"}};
  return map.dump();
}

class URLRewriterTest : public vorn::test::ResourceTest {
 protected:
  // The rewriter takes the store's registry when it is made, so a test that wants entries in it
  // must set them before calling this. The lists come from the settings as they are at that
  // moment.
  std::shared_ptr<URLRewriter> prepared(int level, bool withFontModule = true) {
    auto r = URLRewriter::fromText(mapText(withFontModule), kServer, settings);
    r->prepare(level);
    return r;
  }
  // The diagnostic lines one call writes.
  Lines linesOf(const std::function<void()>& fn) {
    // Drops what earlier calls wrote, so the lines returned belong to this call alone.
    console.clear();
    fn();
    return console.lines();
  }
};

}  // namespace

TEST_F(URLRewriterTest, EveryBranchOfGetURLByName) {
  // Both names are recorded as downloaded, but only the storage entry may be served from disk; the
  // clan icon still goes to the server.
  store()->set("downloaded", json{{"lib/graphics/gui/swf/blocks.swf", {{"name", "lib/graphics/gui/swf/blocks.33.swf"}}},
                                  {"lib/graphics/icons/clan_icons/c1.png", {{"name", "c1.aa.png"}}}});
  auto r = prepared(4);
  struct Case {
    std::string name;
    std::string url;
    Lines log;
  };
  // An empty log means the branch must write nothing, since the lines are compared exactly. The
  // empty name counts as a full address and comes back unchanged. A clan icon the map does not
  // list is resolved against the host root, without the /vorn/ part.
  const Case cases[] = {
      {"", "", {"Полный путь "}},
      {"http://cdn.example/x.png", "http://cdn.example/x.png", {"Полный путь http://cdn.example/x.png"}},
      {"app-storage:/lib/a.png", "app-storage:/lib/a.png", {"Полный путь app-storage:/lib/a.png"}},
      // Server patterns come first, although "lib/graphics/icons/" is a storage pattern;
      // being in the registry does not make it a storage entry.
      {"lib/graphics/icons/clan_icons/c1.png", kServer + "lib/graphics/icons/clan_icons/c1.aa.png", {}},
      {"connection-config", kServer + "cc.11", {}},
      {"opensans.swf", "opensans.swf", {}},
      {"lib/graphics/gui/swf/blocks.swf", "app-storage:/lib/graphics/gui/swf/blocks.33.swf", {}},
      {"lib/misc/readme.txt", kServer + "lib/misc/readme.55.txt", {}},
      {"lib/graphics/icons/clan_icons/c9.png", "http://h:8080/lib/graphics/icons/clan_icons/c9.png",
       {"Иконки кланов http://h:8080/lib/graphics/icons/clan_icons/c9.png"}},
      {"lib/unknown.png", kServer + "lib/unknown.png", {"Неучтёнка " + kServer + "lib/unknown.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url;
    EXPECT_EQ(linesOf([&] { url = r->getURLByName(c.name); }), c.log);
    EXPECT_EQ(url, c.url);
  }
  // None of the names above is a storage entry still waiting for its file, so no lookup may have
  // started a download.
  EXPECT_EQ(r->pendingDownloads(), 0u);
  EXPECT_TRUE(http.requests().empty());

  // The font module ships with the application even when the map leaves it out.
  auto without = prepared(4, false);
  std::string url;
  // The log line gives the server address, yet the result is the bare name, which points to the
  // copy inside the application.
  EXPECT_EQ(linesOf([&] { url = without->getURLByName("opensans.swf"); }), (Lines{"Неучтёнка " + kServer + "opensans.swf"}));
  EXPECT_EQ(url, "opensans.swf");
}

TEST_F(URLRewriterTest, AStorageEntryComesFromTheServerUntilItsDownloadLanded) {
  // The answer comes 10 ms late, which leaves a span of time in which the download is under way
  // and the name must still resolve to the server.
  http.on(kServer + "lib/sounds/guisfx.44.swf", Answer::ok("SWF").after(10));
  auto r = prepared(4);
  Lines log;
  // Asked twice before the loop runs. The second call does not join the download the first one
  // started; each starts its own.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(linesOf([&] { EXPECT_EQ(r->getURLByName("lib/sounds/guisfx.swf"), kServer + "lib/sounds/guisfx.44.swf"); }),
              (Lines{",\"lib/sounds/guisfx.swf\""}));
  }
  // Sends the requests without reaching the time of the answer, so the file is requested but not
  // yet recorded.
  loop.advance(0);
  EXPECT_EQ(http.count(kServer + "lib/sounds/guisfx.44.swf"), 2u) << "two requests, two downloads";
  EXPECT_FALSE(r->downloaded("lib/sounds/guisfx.swf"));
  loop.advance(10);
  EXPECT_EQ(r->pendingDownloads(), 0u);
  EXPECT_TRUE(r->downloaded("lib/sounds/guisfx.swf"));
  EXPECT_EQ(vorn::test::readFile(storage("lib/sounds/guisfx.44.swf")), "SWF");
  // The same call that gave the server address now gives the local one, because the record was
  // made when the bytes landed.
  EXPECT_EQ(r->getURLByName("lib/sounds/guisfx.swf"), "app-storage:/lib/sounds/guisfx.44.swf");
  // The record is in the store's own entry at once, and on disk after anyone's flush.
  EXPECT_EQ(store()->get("downloaded")["lib/sounds/guisfx.swf"], (json{{"name", "lib/sounds/guisfx.44.swf"}}));
  store()->flush();
  EXPECT_EQ(persisted()["downloaded"]["lib/sounds/guisfx.swf"]["name"], "lib/sounds/guisfx.44.swf");
}

TEST_F(URLRewriterTest, AFailedDownloadRecordsNothingAndTheNextRequestTriesAgain) {
  const std::string address = kServer + "lib/sounds/guisfx.44.swf";
  // The first request gets the 500 and the later ones the file.
  http.once(address, Answer::withStatus(500));
  http.on(address, Answer::ok("SWF"));
  auto r = prepared(4);
  r->getURLByName("lib/sounds/guisfx.swf");
  loop.advance(0);
  EXPECT_FALSE(r->downloaded("lib/sounds/guisfx.swf"));
  EXPECT_FALSE(store()->get("downloaded").contains("lib/sounds/guisfx.swf"));
  // The failure leaves no mark that blocks the name: this call returns the server address again
  // and also starts the second download.
  EXPECT_EQ(r->getURLByName("lib/sounds/guisfx.swf"), address);
  loop.advance(0);
  EXPECT_EQ(http.count(address), 2u);
  EXPECT_TRUE(r->downloaded("lib/sounds/guisfx.swf"));
}

// The map's SHA-256 (from its stored copy) decides: an error page sent with
// status 200 and a body cut short are neither written nor recorded, and the
// next request asks again; the true bytes are recorded.
TEST_F(URLRewriterTest, AnOnDemandDownloadIsRecordedOnlyWhenItsBytesAreTheMapsFile) {
  const std::string address = kServer + "lib/sounds/guisfx.44.swf";
  json map = json::parse(mapText());
  // Only this entry gets a real digest, that of the three bytes SWF, so a body passes only if it
  // is exactly those bytes.
  map["lib/sounds/guisfx.swf"]["sha256"] = MapChecksums::hex(MapChecksums::of(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>("SWF"), 3)));
  // The stored copy has to be on disk before the download is checked, as the digest is taken from
  // it. The same text goes to the rewriter, so the two agree.
  vorn::test::writeFile(storage("rewriterMobile.js"), map.dump());
  auto r = URLRewriter::fromText(map.dump(), kServer, settings);
  r->prepare(4);
  // Both bodies arrive with a good status, so only the digest can tell them from the file. The
  // second is the true content without its last byte.
  for (const char* wrong : {"<html><body>503<br></body></html>", "SW"}) {
    SCOPED_TRACE(wrong);
    http.once(address, Answer::ok(wrong));
    console.clear();
    EXPECT_EQ(r->getURLByName("lib/sounds/guisfx.swf"), address);
    loop.advance(0);
    // The refused download is over, not left pending, so the next turn can start a new one.
    EXPECT_EQ(r->pendingDownloads(), 0u);
    EXPECT_FALSE(r->downloaded("lib/sounds/guisfx.swf"));
    EXPECT_FALSE(std::filesystem::exists(storage("lib/sounds/guisfx.44.swf")));
    EXPECT_TRUE(console.contains("lib/sounds/guisfx.44.swf is not the file the map names"));
  }
  http.on(address, Answer::ok("SWF"));
  r->getURLByName("lib/sounds/guisfx.swf");
  loop.advance(0);
  EXPECT_TRUE(r->downloaded("lib/sounds/guisfx.swf"));
  EXPECT_EQ(vorn::test::readFile(storage("lib/sounds/guisfx.44.swf")), "SWF");
  // Two refused bodies and the good one, each asked for once.
  EXPECT_EQ(http.count(address), 3u);
}

TEST_F(URLRewriterTest, TheRegistryIsTheStoresEntryMadeWithoutAFlushAndKeptWhenReplaced) {
  // Not prepared: making the rewriter is enough to put an empty registry into the store.
  auto r = URLRewriter::fromText(mapText(), kServer, settings);
  EXPECT_TRUE(store()->get("downloaded").is_object()) << "made in the store";
  store()->set("downloaded", json{{"lib/graphics/gui/swf/blocks.swf", {{"name", "lib/graphics/gui/swf/blocks.33.swf"}}}});
  // A rewriter made now takes this entry; the first one took the earlier, now replaced one.
  auto second = prepared(4);
  EXPECT_TRUE(second->downloaded("lib/graphics/gui/swf/blocks.swf"));
  // The first rewriter still holds the object it was made with, so a record set later under the
  // same key does not reach it.
  EXPECT_FALSE(r->downloaded("lib/graphics/gui/swf/blocks.swf"));
  store()->set("downloaded", json::object());  // the resource update starting afresh
  // The second keeps its own entry in the same way: emptying the store's registry does not make it
  // forget the file, and the name still resolves to storage.
  EXPECT_EQ(second->getURLByName("lib/graphics/gui/swf/blocks.swf"), "app-storage:/lib/graphics/gui/swf/blocks.33.swf");
  EXPECT_FALSE(persisted().contains("downloaded")) << "nobody flushed";
}

TEST_F(URLRewriterTest, BeforePrepareEveryNameResolvesAsUnknown) {
  // Only the text is read here. Until prepare the table is empty, so names resolve without their
  // stored names or the registry; the font module is known even so.
  auto r = URLRewriter::fromText(mapText(), kServer, settings);
  EXPECT_TRUE(r->list().empty());
  EXPECT_EQ(r->hash()->size(), 0u);
  EXPECT_EQ(r->getURLByName("lib/graphics/gui/swf/blocks.swf"), kServer + "lib/graphics/gui/swf/blocks.swf");
  EXPECT_EQ(r->getURLByName("opensans.swf"), "opensans.swf");
  r->prepare(4);
  // The nine fixed entries of the map and the font module. The unsafe entry is counted too: it
  // stays in the list.
  EXPECT_EQ(r->list().size(), 10u);
  EXPECT_EQ(r->getURLByName("lib/misc/readme.txt"), kServer + "lib/misc/readme.55.txt");
}

TEST_F(URLRewriterTest, DownloadFlagsFollowTheLevelAndPlacementIsIndependentOfThem) {
  struct Case {
    std::string name;
    bool guiAt4, guiAt5, preload, storage, server;
  };
  // Only the GUI flag has a column for each level. The tutorial file is wanted at 4 and not at 5,
  // the sounds at both, the others at 5 only. The remaining columns hold for both levels, so a
  // level that changed the placement would fail here.
  const Case cases[] = {
      {"t1_tutorial_intro.swf", true, false, false, false, false},
      {"lib/graphics/gfx/low/creature/male_1.arp", false, true, false, true, false},
      {"lib/sounds/guisfx.swf", true, true, false, true, false},
      {"lib/graphics/gui/swf/blocks.swf", false, true, true, true, false},
      {"lib/graphics/icons/clan_icons/c1.png", false, true, false, false, true},
  };
  for (int level : {4, 5}) {
    // Without fresh lists the second turn would work on those the first one had extended, and
    // level 5 would see what level 4 added.
    settings->resourceLists = androidConfig();  // the extension is for good; each level starts afresh
    auto r = prepared(level);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name + " at level " + std::to_string(level));
      const ResourceProperty* p = r->hash()->find(c.name);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->pathInGui, level == 4 ? c.guiAt4 : c.guiAt5);
      EXPECT_EQ(p->pathInPreload, c.preload);
      EXPECT_EQ(p->pathInStorage, c.storage);
      EXPECT_EQ(p->pathInServer, c.server);
    }
  }
  // A context of its own, whose lists nobody has set: prepare must refuse it and not go on with no
  // patterns.
  auto r = URLRewriter::fromText(mapText(), kServer, std::make_shared<vorn::core::LauncherContext>());
  EXPECT_THROW(r->prepare(4), std::logic_error);
}

TEST_F(URLRewriterTest, AnUnsafeStoredNameIsLoggedAndNeverWrittenToStorage) {
  // The registry claims that the file is on disk under the unsafe name. The check on the name must
  // win over this record.
  store()->set("downloaded", json{{"lib/sounds/evil.mp3", {{"name", "../../evil.mp3"}}}});
  std::shared_ptr<URLRewriter> r;
  const Lines atPrepare = linesOf([&] { r = prepared(4); });
  // One line for the one unsafe entry; the other names of the map pass without a word.
  ASSERT_EQ(atPrepare.size(), 1u);
  EXPECT_NE(atPrepare[0].find("\"lib/sounds/evil.mp3\" -> \"../../evil.mp3\""), std::string::npos) << atPrepare[0];
  // Neither read from the storage root (though the registry names it) nor downloaded.
  EXPECT_EQ(r->getURLByName("lib/sounds/evil.mp3"), kServer + "../../evil.mp3");
  loop.advance(0);
  // A lookup of a storage entry that is not on disk would normally start a download, as for the
  // sounds above; for this name it must not.
  EXPECT_TRUE(http.requests().empty());
  EXPECT_EQ(r->pendingDownloads(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "evil.mp3"));
}

TEST_F(URLRewriterTest, TheStoragePrefixFollowsTheSettingsAndTheCachePrefixReachesTheCache) {
  EXPECT_EQ(URLRewriter::STORAGE_PATH(*settings), "app-storage:/");
  EXPECT_EQ(URLRewriter::fromText("{}", kServer, settings)->_appStoragePath, "app-storage:/");
  // Changed before the next rewriter is made, since that one has to take up the new prefix.
  settings->useCacheDirectory = true;
  EXPECT_EQ(URLRewriter::STORAGE_PATH(*settings), "app-cache:/");
  http.on(kServer + "lib/sounds/guisfx.44.swf", Answer::ok("SWF"));
  auto r = prepared(4);
  EXPECT_EQ(r->_appStoragePath, "app-cache:/");
  // Called for its side effect: it starts the download, and only the lookup after it can give the
  // local address.
  r->getURLByName("lib/sounds/guisfx.swf");
  loop.advance(0);
  const std::string url = r->getURLByName("lib/sounds/guisfx.swf");
  EXPECT_EQ(url, "app-cache:/lib/sounds/guisfx.44.swf");
  // Loading the returned address proves that the download was written to the very place the cache
  // prefix is resolved to; comparing the text of the address alone would not show that.
  URLLoader loader;
  vorn::test::NetRecorder rec(loader);
  loader.load(URLRequest(url));
  loop.advance(0);
  EXPECT_EQ(rec.log.back(), "complete");
  EXPECT_EQ(loader.text(), "SWF");
}
