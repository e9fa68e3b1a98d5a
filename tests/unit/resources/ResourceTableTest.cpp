#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "resources/ResourceConfigAndroid.h"
#include "support/BuiltInTexts.h"
#include "resources/ResourceTable.h"
#include "platform/fs/FileSystem.h"
#include "support/TestSupport.h"

using namespace vorn::resources;

namespace {

using vorn::test::builtInText;

ResourceTable tableOf(const std::vector<std::string>& keys) {
  ResourceTable::Builder b;
  for (const auto& k : keys) b.add(k, "stored/" + k, 7);
  return std::move(b).build();
}

}  // namespace

TEST(ResourceTable, FindsEveryEntryAndKeepsTheOrderOfCreation) {
  ResourceTable::Builder b(16);  // a small first block, so the text spans many
  std::vector<std::string> keys;
  for (int i = 0; i < 30000; ++i) keys.push_back("lib/graphics/gfx/low/world/tree_" + std::to_string(i) + ".png");
  keys.push_back("");  // an empty logical name is a name like any other
  for (const auto& k : keys) b.add(k, k + ".stored", static_cast<std::uint32_t>(k.size()));
  ResourceTable built = std::move(b).build();
  ResourceTable table = std::move(built);  // moving keeps the text in place

  ASSERT_EQ(table.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(table.list()[i].key, keys[i]);
    const ResourceProperty* p = table.find(keys[i]);
    ASSERT_NE(p, nullptr) << keys[i];
    EXPECT_EQ(p, &table.list()[i]);
    EXPECT_EQ(p->md5Name, keys[i] + ".stored");
    EXPECT_EQ(p->size, keys[i].size());
  }
  for (const char* absent : {"lib/graphics/gfx/low/world/tree_30000.png", "lib/graphics/gfx/low/world/tree_1.pn",
                             "lib/graphics/gfx/low/world/tree_1.png ", "x"})
    EXPECT_FALSE(table.contains(absent)) << absent;

  ResourceTable none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.find("a"), nullptr);
}

TEST(ResourceTable, ARepeatedNameKeepsItsPlaceAndTakesTheLastRecord) {
  ResourceTable::Builder b;
  b.add("a", "a1", 1);
  b.add("b", "b1", 2);
  b.add("a", "a2", 3);
  b.add("c", "c1", 4);
  b.add("a", "a3", 5);
  auto table = std::move(b).build();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.list()[0].key, "a");
  EXPECT_EQ(table.list()[0].md5Name, "a3");
  EXPECT_EQ(table.list()[0].size, 5u);
  EXPECT_EQ(table.list()[1].key, "b");
  EXPECT_EQ(table.list()[2].key, "c");
  EXPECT_EQ(table.find("c")->md5Name, "c1");
  EXPECT_EQ(table.find("a"), &table.list()[0]);

  // A drop as the last word removes the name; an add after it restores the
  // name at the place it first had.
  ResourceTable::Builder d;
  d.drop("x");
  d.add("a", "a1");
  d.add("b", "b1");
  d.drop("a");
  d.add("x", "x2");
  d.drop("never-added");
  auto dropped = std::move(d).build();
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped.list()[0].key, "x");
  EXPECT_EQ(dropped.list()[0].md5Name, "x2");
  EXPECT_EQ(dropped.list()[1].key, "b");
  EXPECT_FALSE(dropped.contains("a"));
  EXPECT_FALSE(dropped.contains("never-added"));
}

TEST(ResourceTable, ClassifiesByTheAndroidListsAndTheLevel) {
  struct Case {
    const char* name;
    int level;
    const char* resourcePath;
    // server, app, storage, preload, gui
    bool flags[5];
  };
  const Case cases[] = {
      // Server patterns come before the storage pattern "lib/graphics/icons/".
      {"lib/graphics/icons/clan_icons/1234.png", 4, "/75", {1, 0, 0, 0, 0}},
      {"lib/graphics/icons/clan_icons/1234.png", 5, "/75", {1, 0, 0, 0, 1}},
      {"connection-config.xml", 5, "/75", {1, 0, 0, 0, 0}},
      {"opensans.swf", 4, "/75", {0, 1, 0, 0, 0}},
      // Storage and preload, so downloaded at every level.
      {"lib/graphics/gui/new_gui_swf/charsheet.swf", 4, "/75", {0, 0, 1, 1, 0}},
      {"lib/graphics/gui/new_gui_swf/charsheet.swf", 5, "/75", {0, 0, 1, 1, 1}},
      {"lib/graphics/gui/main_screen_image.jpg", 4, "/75", {0, 0, 1, 1, 0}},
      // Preload patterns without a storage pattern: never downloaded.
      {"lib/graphics/gui/preloaders_mobile.swf", 4, "/75", {0, 0, 0, 1, 0}},
      {"lib/graphics/gui/rate_btn.png", 19, "/75", {0, 0, 0, 1, 0}},
      {"lib/graphics/gui/attention_ru.swf", 4, "/75", {0, 0, 1, 0, 0}},
      // The background set follows the scale.
      {"lib/graphics/gfx/backgrounds/75/sea.jpg", 4, "/75", {0, 0, 1, 0, 0}},
      {"lib/graphics/gfx/backgrounds/100/sea.jpg", 4, "/75", {0, 0, 0, 0, 0}},
      {"lib/graphics/gfx/backgrounds/100/sea.jpg", 4, "/100", {0, 0, 1, 0, 0}},
      {"lib/graphics/gfx/backgrounds/75/sea.jpg", 4, "/100", {0, 0, 0, 0, 0}},
      // Low-quality art is stored; the starter set names normal-quality art,
      // which is not, so it downloads nothing.
      {"lib/graphics/gfx/low/creature/male_gray_machinegun.arp", 4, "/75", {0, 0, 1, 0, 0}},
      {"lib/graphics/gfx/low/creature/male_gray_machinegun.arp", 5, "/75", {0, 0, 1, 0, 1}},
      {"lib/graphics/gfx/creature/male_gray_machinegun.arp", 4, "/75", {0, 0, 0, 0, 1}},
      {"lib/graphics/gfx/low/effects/boom.swf", 5, "/75", {0, 0, 1, 0, 0}},
      {"VornMobileClasses.swf", 4, "/75", {0, 0, 1, 0, 1}},
      {"VornMobileClasses.swf", 19, "/75", {0, 0, 1, 0, 1}},
      {"locale.js", 4, "/75", {0, 0, 1, 0, 0}},
      {"localeXjs", 4, "/75", {0, 0, 1, 0, 0}},
      {"lib/sounds/level_up.mp3", 4, "/75", {0, 0, 1, 0, 1}},
      {"lib/sounds/level_up.mp3", 18, "/75", {0, 0, 1, 0, 1}},
      {"lib/sounds/ambient.mp3", 4, "/75", {0, 0, 1, 0, 0}},
      {"maps/t1_tutorial/map.swf", 4, "/75", {0, 0, 0, 0, 1}},
      {"maps/t1_tutorial/map.swf", 5, "/75", {0, 0, 0, 0, 0}},
      {"lib/graphics/icons/medals/gold.png", 4, "/75", {0, 0, 1, 0, 1}},
      {"lib/graphics/icons/info_icon_25_20.png", 4, "/75", {0, 0, 1, 1, 1}},
      {"unknown/thing.bin", 19, "/75", {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(c.level) + " " + c.resourcePath);
    ResourceConfigAndroid config({builtInText, "/low", c.resourcePath});
    config.extendDownloadDirs(c.level);
    auto table = tableOf({c.name, "other"});
    table.classify(config);
    const ResourceProperty& p = *table.find(c.name);
    EXPECT_EQ(p.pathInServer, c.flags[0]);
    EXPECT_EQ(p.pathInApp, c.flags[1]);
    EXPECT_EQ(p.pathInStorage, c.flags[2]);
    EXPECT_EQ(p.pathInPreload, c.flags[3]);
    EXPECT_EQ(p.pathInGui, c.flags[4]);
    // The same in a large table classified in two parts at once, the name
    // the first of the second part.
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i) names.push_back("filler/" + std::to_string(i));
    names.insert(names.begin() + 5000, c.name);
    auto large = tableOf(names);
    large.classify(config, 2);
    EXPECT_TRUE(large.find(c.name)->sameFlags(p));
  }
}

TEST(ResourceTable, ClassifyingAgainReplacesTheFlags) {
  struct Lists : ResourceConfig {
    explicit Lists(std::vector<std::string> storage) : ResourceConfig(DeferInit{}) { appStorageDirs = std::move(storage); }
  };
  auto table = tableOf({"lib/a.png", "lib/b.png"});
  table.classify(Lists({"a.png"}));
  EXPECT_TRUE(table.find("lib/a.png")->pathInStorage);
  EXPECT_FALSE(table.find("lib/b.png")->pathInStorage);
  table.classify(Lists({"b.png"}));
  EXPECT_FALSE(table.find("lib/a.png")->pathInStorage);
  EXPECT_TRUE(table.find("lib/b.png")->pathInStorage);
}

// The answers kept for the stored names hold only while nothing the check
// depends on has moved: a path reserved or a root moved afterwards counts.
TEST(ResourceTable, StoredNamesCheckedOnceFollowLaterReservationsAndRoots) {
  vorn::test::TempDir dir;
  const auto oldRoot = vorn::platform::FileSystem::storageRoot();
  vorn::platform::FileSystem::setStorageRoot(dir / "a");
  ResourceTable::Builder b;
  b.add("ok", "lib/ok.1.swf");
  b.add("escape", "../outside.swf");
  b.add("late", "own/late.js");
  ResourceTable table = std::move(b).build();
  const auto storable = [&](const char* key) { return table.storable(*table.find(key)); };
  EXPECT_TRUE(storable("late")) << "asked before any check";
  table.checkStoredNames();
  EXPECT_TRUE(storable("ok"));
  EXPECT_FALSE(storable("escape"));
  EXPECT_TRUE(storable("late"));

  vorn::platform::FileSystem::reservePath(dir / "a" / "own");
  EXPECT_FALSE(storable("late")) << "reserved after the check";
  EXPECT_TRUE(storable("ok"));
  // Reserving the same path again changes nothing, so answers checked since stay.
  table.checkStoredNames();
  EXPECT_TRUE(table.storedNamesCurrent());
  vorn::platform::FileSystem::reservePath(dir / "a" / "own");
  EXPECT_TRUE(table.storedNamesCurrent());
  EXPECT_FALSE(storable("late"));
  // Under another root the reservation no longer applies.
  vorn::platform::FileSystem::setStorageRoot(dir / "b");
  EXPECT_TRUE(storable("late"));
  table.checkStoredNames();
  EXPECT_TRUE(storable("late"));
  vorn::platform::FileSystem::setStorageRoot(dir / "a");
  EXPECT_FALSE(storable("late")) << "back below the reservation";
  vorn::platform::FileSystem::setStorageRoot(oldRoot);
}

// Checked in parts at once, every entry gets the answer asked singly.
TEST(ResourceTable, StoredNamesCheckedInPartsAnswerAsEachAlone) {
  vorn::test::TempDir dir;
  const auto oldRoot = vorn::platform::FileSystem::storageRoot();
  vorn::platform::FileSystem::setStorageRoot(dir / "root");
  vorn::platform::FileSystem::reservePath(dir / "root" / "own");
  ResourceTable::Builder b;
  for (int i = 0; i < 5000; ++i) {
    const std::string n = std::to_string(i);
    b.add("k" + n, i % 7 == 0 ? "../x" + n : i % 11 == 0 ? "own/" + n : "lib/" + n + ".png");
  }
  ResourceTable table = std::move(b).build();
  table.checkStoredNames(4);
  EXPECT_TRUE(table.storedNamesCurrent());
  std::size_t refused = 0;
  for (const auto& e : table.list()) {
    EXPECT_EQ(e.storedNameChecked, vorn::platform::FileSystem::isStoredName(e.md5Name)) << e.md5Name;
    refused += !e.storedNameChecked;
  }
  EXPECT_EQ(refused, 1105u);  // every 7th and every 11th of 5000, 0 included
  vorn::platform::FileSystem::setStorageRoot(oldRoot);
}
