// A level list read where the store keeps it answers as its own copy would,
// and stays the list it was when the store's key is replaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/store/LocalStore.h"
#include "resources/LevelList.h"
#include "support/TestSupport.h"

using namespace vorn::resources;
using vorn::platform::LocalStore;
using nlohmann::json;

namespace {

using LevelListTest = vorn::test::StoreTest;

// Each list is written under one key in turn, so every pass reads the object stored last, and the
// copy made from the same JSON is the measure.
TEST_F(LevelListTest, AListOverTheStoredObjectAnswersAsItsOwnCopy) {
  const json lists[] = {
      json::object(),
      json{{"lib/a.png", 1}, {"lib/a.png.bak", 1}, {"", 1}, {"VornMobileClasses.swf", 0}},
      json::parse(R"({"lib/x": 1, "lib/x": 2, "lib/y": null})"),  // a repeated name is there once
  };
  // "lib/a" is only the beginning of listed names and "lib/z" is in no list, so a form that
  // matched by prefix would differ from the other here.
  const std::vector<std::string> probes = {"lib/a.png", "lib/a", "lib/a.png.bak", "", "VornMobileClasses.swf",
                                           "lib/x", "lib/y", "lib/z"};
  auto store = LocalStore::open("vornzone");
  for (const auto& decoded : lists) {
    store->set("neededForLevelHash", decoded);
    const LevelList copy = LevelList::fromJson(decoded);
    const LevelList over = LevelList::over(store->object("neededForLevelHash"));
    EXPECT_EQ(over.size(), copy.size()) << decoded.dump();
    EXPECT_EQ(over.empty(), copy.empty()) << decoded.dump();
    for (const auto& name : probes) EXPECT_EQ(over.contains(name), copy.contains(name)) << decoded.dump() << " " << name;
    // The measure is a list made with no names at all, not 0, so the check does not depend on what
    // an empty list counts for itself.
    EXPECT_EQ(over.bytesHeld(), LevelList().bytesHeld()) << "the names are the store's";
  }
}

TEST_F(LevelListTest, AListOverAnObjectFollowsItUntilTheKeyIsReplacedAndCopiesItToAdd) {
  auto store = LocalStore::open("vornzone");
  store->set("neededForLevelHash", json{{"a", 1}, {"b", 1}});
  auto object = store->object("neededForLevelHash");
  LevelList list = LevelList::over(object);
  // This goes through the object's own handle. The list sees it because it holds no names of its
  // own.
  object->set("c", 1);
  EXPECT_TRUE(list.contains("c")) << "a change through the store shows";

  store->set("neededForLevelHash", json{{"other", 1}});
  EXPECT_TRUE(list.contains("a"));
  EXPECT_FALSE(list.contains("other")) << "the replaced key's object is the list still";

  LevelList grown = LevelList::over(store->object("neededForLevelHash"));
  // The stored list holds "other" alone. The first add must bring it along, and adding "other"
  // again must not count twice, which gives 2.
  grown.add("added");
  grown.add("other");
  EXPECT_EQ(grown.size(), 2u);
  EXPECT_TRUE(grown.contains("other"));
  EXPECT_TRUE(grown.contains("added"));
  EXPECT_GT(grown.bytesHeld(), LevelList().bytesHeld());
  EXPECT_EQ(store->get("neededForLevelHash"), (json{{"other", 1}})) << "adding leaves the stored list as it is";
}

}  // namespace
