/*
 * Checks how the names for a resource update are chosen and then shared out among parallel
 * downloads. Entries are made by hand with their placement flags, and two callbacks tell the
 * chooser which are already recorded and which the level list names. The chosen names keep the
 * order of the map, and splitting them must keep it as well.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "resources/update/TarUpdatePlan.h"

using namespace vorn::resources;

namespace {

TEST(TarUpdatePlan, GroupSizes) {
  struct Case {
    std::size_t total;
    std::uint32_t streams;
    std::vector<std::size_t> sizes;
  };
  // In these rows the first group gets total / streams rounded down, the following ones get one
  // more, and the last takes what remains. For 23 names and 5 streams that is 4, then 5, 5, 5,
  // then 4; for 6 and 5 it is 1, then 2, 2, then 1, which uses up the names after four groups.
  std::vector<Case> cases = {
      {23, 5, {4, 5, 5, 5, 4}},
      {6, 5, {1, 2, 2, 1}},  // fewer groups than streams: the names run out
      {7, 3, {2, 3, 2}},
      {10, 3, {3, 4, 3}},
      {5, 5, {5}},  // as many as the streams: one sub-download
      {3, 5, {3}},
      {1000, 1, {1000}},
      {4, 0, {4}},  // no stream count is read as one
      {0, 4, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.total) + " names, " + std::to_string(k.streams) + " streams");
    EXPECT_EQ(TarUpdatePlan::groupSizes(k.total, k.streams), k.sizes);
  }
}

TEST(TarUpdatePlan, SplitKeepsTheOrderAndEveryName) {
  std::vector<std::string> names;
  for (int i = 0; i < 23; ++i) names.push_back("n" + std::to_string(i));
  auto groups = TarUpdatePlan::split(names, 5);
  ASSERT_EQ(groups.size(), 5u);
  std::vector<std::string> joined;
  // Joining the groups again shows a lost, doubled or moved name at once.
  for (const auto& g : groups) joined.insert(joined.end(), g.begin(), g.end());
  EXPECT_EQ(joined, names);
  // The first group has 23 / 5 = 4 names, n0 to n3, so the second begins with n4.
  EXPECT_EQ(groups[1].front(), "n4");
}

TEST(TarUpdatePlan, LevelListNameReplacesTheFirstLowFolderOnly) {
  EXPECT_EQ(TarUpdatePlan::levelListName("lib/graphics/gfx/low/characters/m_01.arp", true),
            "lib/graphics/gfx/characters/m_01.arp");
  EXPECT_EQ(TarUpdatePlan::levelListName("a/gfx/low/b/gfx/low/c", true), "a/gfx/b/gfx/low/c");
  EXPECT_EQ(TarUpdatePlan::levelListName("lib/graphics/gfx/low/characters/m_01.arp", false),
            "lib/graphics/gfx/low/characters/m_01.arp");
}

// By default an entry is in storage and nothing else, so it is wanted only if the level list names
// it. Designated initializers have to follow the order of these fields.
struct Flags {
  bool storage = true, gui = false, preload = false, server = false;
};

struct Map {
  std::vector<std::pair<std::string, std::string>> names;  // keeps the text the entries view
  std::vector<ResourceProperty> entries;
  void add(std::string key, std::string stored, Flags f) {
    names.emplace_back(std::move(key), std::move(stored));
    flags.push_back(f);
  }
  // The entries are built anew on each call, after the names have been added: a growing vector
  // moves its strings, and views made earlier could then dangle. The span is good until the next
  // call of list or add.
  std::span<const ResourceProperty> list() {
    entries.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
      ResourceProperty p(names[i].first, names[i].second, 10);
      p.pathInStorage = flags[i].storage;
      p.pathInGui = flags[i].gui;
      p.pathInPreload = flags[i].preload;
      p.pathInServer = flags[i].server;
      entries.push_back(p);
    }
    return entries;
  }
  // Runs parallel to names: the same index belongs to the same entry.
  std::vector<Flags> flags;
};

TEST(TarUpdatePlan, ChoosesUnrecordedStorageEntriesThatAreWanted) {
  Map m;
  m.add("gui.swf", "lib/gui.1.swf", {.gui = true});
  m.add("pre.swf", "lib/pre.1.swf", {.preload = true});
  m.add("level.png", "lib/level.1.png", {});
  m.add("unwanted.png", "lib/unwanted.1.png", {});
  m.add("recorded.swf", "lib/recorded.1.swf", {.gui = true});
  // Flagged for the GUI but not placed in storage, so it is not chosen.
  m.add("server.png", "lib/server.1.png", {.storage = false, .gui = true, .server = true});
  m.add("lib/graphics/gfx/low/characters/orc.arp", "lib/graphics/gfx/low/characters/orc.1.arp", {});
  m.add("lib/graphics/gfx/characters/orc.arp", "lib/graphics/gfx/characters/orc.1.arp", {});
  m.add("evil.swf", "../evil.swf", {.gui = true});
  // Names the orc file by its normal path only. With low-quality art on, the low entry is looked
  // up without its low folder and matches too, so both files are chosen.
  std::set<std::string> levelList = {"level.png", "lib/graphics/gfx/characters/orc.arp"};
  auto recorded = [](const ResourceProperty& e) { return e.key == "recorded.swf"; };
  auto inList = [&](std::string_view n) { return levelList.count(std::string(n)) > 0; };

  auto low = TarUpdatePlan::chooseFiles(m.list(), recorded, inList, true);
  EXPECT_EQ(low.names, (std::vector<std::string>{"gui.swf", "pre.swf", "level.png",
                                                 "lib/graphics/gfx/low/characters/orc.arp",
                                                 "lib/graphics/gfx/characters/orc.arp"}));
  // The entry is wanted, but its stored name climbs out of the folder. It is reported by its key
  // and kept out of the names.
  EXPECT_EQ(low.unsafe, std::vector<std::string>{"evil.swf"});

  // Without the low-quality art the list's name selects the normal file only.
  auto normal = TarUpdatePlan::chooseFiles(m.list(), recorded, inList, false);
  EXPECT_EQ(normal.names, (std::vector<std::string>{"gui.swf", "pre.swf", "level.png",
                                                    "lib/graphics/gfx/characters/orc.arp"}));
}

}  // namespace
