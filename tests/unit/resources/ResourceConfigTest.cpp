/*
 * Checks the path lists an Android configuration builds from three inputs: a text lookup, a
 * quality path and a background path. The expected lists are written out in full and compared
 * entry by entry, since both content and order count. Other tests follow the lists after
 * construction: the lookup is not asked again for them, and extending the download list appends
 * one of two other lists chosen by level. The last test covers the choice of a level list's file
 * name, which needs no configuration object.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "resources/ResourceConfig.h"
#include "support/BuiltInTexts.h"
#include "resources/ResourceConfigAndroid.h"

using namespace vorn::resources;
using Strings = std::vector<std::string>;

namespace {

// The built-in texts of the keys the lists read; any other key has none and
// comes back as itself.
using vorn::test::builtInText;

// The defaults are the low quality set with the 75 backgrounds. Tests that look only at levels or
// counts use them, as neither changes with the paths.
ResourceConfigAndroid android(const std::string& lowPath = "/low", const std::string& resourcePath = "/75") {
  return ResourceConfigAndroid({builtInText, lowPath, resourcePath});
}

// The fields carry the names of the configuration's own members, so the comparisons below pair up
// by name.
struct Expected {
  Strings serverDirs, appStorageDirs, appDirs, preloadDirs, downloadDirs, downloadDirs0, downloadDirsAll;
};

// Q is put in after "lib/graphics/gfx" and R after "lib/graphics/gfx/backgrounds". With Q "/low"
// an entry reads "lib/graphics/gfx/low/characters"; with Q empty it reads
// "lib/graphics/gfx/characters", without a doubled slash, because each part brings its own leading
// one.
Expected expectedLists(const std::string& Q, const std::string& R) {
  Expected x;
  x.serverDirs = {
      "connection-config",
      "lib/graphics/icons/clan_icons/",
  };
  // The first three entries come from the text lookup in the configuration, in this order; here
  // they stand as the plain texts it should give. The test of the string table below relies on the
  // same positions.
  x.appStorageDirs = {
      "lib/graphics/gui/main_screen_image.jpg",
      "lib/graphics/gui/preloaders_zone.swf",
      "lib/graphics/gui/attention_ru.swf",
      "VornMobileClasses.swf",
      "lib/graphics/gui/swf",
      "lib/graphics/gui/sfx",
      "lib/graphics/gui/new_gui_swf",
      "lib/graphics/gfx" + Q + "/characters",
      "lib/graphics/gfx" + Q + "/creature",
      "lib/graphics/gfx" + Q + "/effects",
      "lib/graphics/gfx" + Q + "/world",
      "lib/graphics/gfx/backgrounds" + R,
      "lib/graphics/icons/",
      "lib/sounds",
      "locale.js",
  };
  x.appDirs = {
      "opensans.swf",
  };
  // The main screen image is in this list as well as in appStorageDirs, so its key is looked up
  // twice during construction.
  x.preloadDirs = {
      "lib/graphics/gui/main_screen_image.jpg",
      "lib/graphics/gui/preloaders_mobile.swf",
      "lib/graphics/gui/rate_btn.png",
      "lib/graphics/gui/new_gui_swf/charsheet.swf",
      "lib/graphics/gui/new_gui_swf/context_icons.swf",
      "lib/graphics/gui/new_gui_swf/tabs.swf",
      "lib/graphics/gui/new_gui_swf/tabs150.swf",
      "lib/graphics/gui/new_gui_swf/squad.swf",
      "lib/graphics/gui/new_gui_swf/hud.swf",
      "lib/graphics/gui/new_gui_swf/backs.swf",
      "lib/graphics/gui/new_gui_swf/header.swf",
      "lib/graphics/gui/new_gui_swf/buttons.swf",
      "lib/graphics/gui/new_gui_swf/misc.swf",
      "lib/graphics/gui/new_gui_swf/home.swf",
      "lib/graphics/gui/new_gui_swf/chat_export_assets.swf",
      "lib/graphics/gui/swf/blocks.swf",
      "lib/graphics/gui/swf/blocks2.swf",
      "lib/graphics/gui/swf/smiles.swf",
      "lib/graphics/gui/swf/smiles_ext.swf",
      "lib/graphics/gui/swf/radial_pb.swf",
      "lib/graphics/gui/swf/ranks.swf",
      "lib/graphics/gui/swf/body.swf",
      "lib/graphics/gui/swf/vip_icon.swf",
      "lib/graphics/gui/swf/iconsbg.swf",
      "lib/graphics/gui/swf/region_map.swf",
      "lib/graphics/gui/swf/tutor.swf",
      "lib/graphics/icons/info_icon_25_20.png",
      "lib/graphics/icons/moder_icon_25_20.png",
  };
  x.downloadDirs = {
      "VornMobileClasses.swf",
  };
  // No entry here takes Q or R, so this list is the same in every case, its "lib/graphics/gfx"
  // paths included. Entries without a file ending, such as "t1_tutorial" or
  // "lib/graphics/icons/money", are beginnings or parts of names rather than whole files.
  x.downloadDirs0 = {
      "lib/graphics/gui/new_gui_swf/purchases.swf",
      "lib/graphics/gui/new_gui_swf/premium.swf",
      "lib/sounds/guisfx.swf",
      "lib/sounds/battlesfx.swf",
      "lib/sounds/battle_START.mp3",
      "lib/sounds/battle_WIN.mp3",
      "lib/graphics/icons/info_icon_25_20.png",
      "lib/graphics/icons/moder_icon_25_20.png",
      "lib/graphics/icons/info_icon_small.png",
      "lib/graphics/icons/moder_icon_small.png",
      "lib/graphics/icons/energy.png",
      "lib/graphics/icons/level_icon.png",
      "lib/graphics/icons/nickname_separator.png",
      "lib/graphics/icons/money",
      "lib/graphics/icons/faction",
      "lib/graphics/gfx/creature/selectors.arp",
      "lib/graphics/icons/weapons/smg1_1_long.png",
      "lib/graphics/icons/avatars/players/",
      "lib/graphics/icons/avatars/male",
      "lib/graphics/icons/avatars/female",
      "lib/graphics/gui/new_gui_swf/camp.swf",
      "lib/graphics/gui/swf/camp.swf",
      "lib/graphics/icons/mcamp0.png",
      "lib/graphics/icons/mcamp1.png",
      "lib/graphics/icons/mcamp2.png",
      "lib/graphics/icons/mcamp3.png",
      "lib/graphics/icons/factory.png",
      "lib/graphics/icons/lab.png",
      "lib/graphics/icons/prison.png",
      "lib/graphics/icons/barracks.png",
      "lib/graphics/icons/hangar.png",
      "lib/graphics/icons/bar.png",
      "lib/graphics/icons/watchtower.png",
      "lib/graphics/icons/camp_icon_bank.png",
      "lib/graphics/gui/new_gui_swf/pvp.swf",
      "lib/graphics/gui/new_gui_swf/pve.swf",
      "lib/graphics/gui/new_gui_swf/clock.swf",
      "lib/graphics/gui/new_gui_swf/leagues.swf",
      "lib/graphics/gui/new_gui_swf/friends.swf",
      "lib/graphics/gui/new_gui_swf/achievements.swf",
      "lib/graphics/icons/medals/",
      "lib/graphics/icons/usables/icon_crate.png",
      "lib/graphics/gui/swf/arrow.swf",
      "lib/graphics/gui/swf/dashed_box.swf",
      "t1_tutorial",
      "lib/graphics/gfx/characters/m_01_ass.arp",
      "lib/graphics/icons/avatars/srt.png",
      "tutorial_grenade",
      "lib/graphics/gfx/creature/male_gray_machinegun.arp",
      "lib/sounds/level_up.mp3",
  };
  // The entries are broader than those of downloadDirs0: whole directories stand where the other
  // list names single files. "lib/sounds" and "lib/sounds/" are both expected, as the lists are
  // compared exactly and not by what they cover.
  x.downloadDirsAll = {
      "lib/graphics/gui/swf",
      "lib/graphics/gui/sfx",
      "lib/graphics/gui/new_gui_swf",
      "lib/sounds",
      "lib/graphics/gfx" + Q + "/characters/",
      "lib/graphics/gfx" + Q + "/creature/selectors.arp",
      "lib/graphics/gfx" + Q + "/creature/male",
      "lib/graphics/gfx" + Q + "/creature/female",
      "lib/sounds/",
      "lib/graphics/icons/",
  };
  return x;
}

}  // namespace

TEST(ResourceConfigAndroid, HoldsTheSevenListsInOrderForEveryQualityAndScale) {
  struct Case {
    const char* lowPath;
    const char* resourcePath;
  };
  // Low quality is tried with both background sets, and the empty quality path with the 100 set,
  // so a list that mixed up the two inputs would differ in some case.
  for (const Case c : {Case{"/low", "/75"}, Case{"/low", "/100"}, Case{"", "/100"}}) {
    SCOPED_TRACE(std::string(c.lowPath) + " " + c.resourcePath);
    const auto config = android(c.lowPath, c.resourcePath);
    const auto x = expectedLists(c.lowPath, c.resourcePath);
    EXPECT_EQ(config.serverDirs, x.serverDirs);
    EXPECT_EQ(config.appStorageDirs, x.appStorageDirs);
    EXPECT_EQ(config.appDirs, x.appDirs);
    EXPECT_EQ(config.preloadDirs, x.preloadDirs);
    EXPECT_EQ(config.downloadDirs, x.downloadDirs);
    EXPECT_EQ(config.downloadDirs0, x.downloadDirs0);
    EXPECT_EQ(config.downloadDirsAll, x.downloadDirsAll);
  }
  const auto config = android();
  // The counts are written out too, so that an entry dropped from both the configuration and
  // expectedLists still shows. The level test below reckons with the 1, 50 and 10.
  EXPECT_EQ(config.serverDirs.size(), 2u);
  EXPECT_EQ(config.appStorageDirs.size(), 15u);
  EXPECT_EQ(config.appDirs.size(), 1u);
  EXPECT_EQ(config.preloadDirs.size(), 28u);
  EXPECT_EQ(config.downloadDirs.size(), 1u);
  EXPECT_EQ(config.downloadDirs0.size(), 50u);
  EXPECT_EQ(config.downloadDirsAll.size(), 10u);
}

TEST(ResourceConfigAndroid, ReadsTheStringTableOnceAtConstruction) {
  std::map<std::string, std::string> table{{"main_screen_image_bundle", "a.jpg"}, {"preloaders_bundle", "b.swf"}};
  std::vector<std::string> asked;
  // The lookup notes each key in the order asked and, like the real table, gives a missing key
  // back as its text. It holds references to the two locals, which outlive the configuration.
  ResourceConfigAndroid config({[&](const std::string& key) {
                                  asked.push_back(key);
                                  auto it = table.find(key);
                                  return it == table.end() ? key : it->second;
                                },
                                "/low", "/75"});
  // The first three keys belong to appStorageDirs and the last three to preloadDirs. A list built
  // in another order, or a text remembered between the two, would change this sequence.
  EXPECT_EQ(asked, (Strings{"main_screen_image_bundle", "preloaders_bundle", "attention_label_bundle",
                            "main_screen_image_bundle", "preloaders_mobile_bundle", "rate_btn_background_bundle"}));
  // A later change of the table (a merged string file) leaves the lists alone.
  table["preloaders_bundle"] = "changed.swf";
  EXPECT_EQ(config.appStorageDirs[1], "b.swf");
  EXPECT_EQ(config.appStorageDirs[2], "attention_label_bundle");  // a key without text stays the key
  EXPECT_EQ(config.preloadDirs[0], "a.jpg");

  // A missing lookup is refused while constructing, before any list could be left half filled.
  EXPECT_THROW(ResourceConfigAndroid({nullptr, "/low", "/75"}), std::invalid_argument);
}

TEST(ResourceConfig, TheBaseHasNoListsOfItsOwn) {
  try {
    // The constructor itself must throw. If it does not, the next line records the failure, and an
    // exception of a type other than logic_error would leave the try block and fail the test as
    // well.
    ResourceConfig plain;
    ADD_FAILURE() << "constructed";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "ResourceConfig.init must be overrided");
  }
}

TEST(ResourceConfig, DownloadDirsGrowByLevelAndNeverShrink) {
  // This configuration is never extended, so its lists stay the measure. The cases below hold
  // references into it, so it must live as long as they do.
  const auto base = android();
  struct Case {
    int level;
    const Strings& added;
  };
  // The choice turns between 4 and 5: -1, 0 and 4 add downloadDirs0, while 5, 18 and 19 add
  // downloadDirsAll. Level 19 changes nothing here, though it does change the level list's file
  // name.
  for (const Case c : {Case{-1, base.downloadDirs0}, Case{0, base.downloadDirs0}, Case{4, base.downloadDirs0},
                       Case{5, base.downloadDirsAll}, Case{18, base.downloadDirsAll},
                       Case{19, base.downloadDirsAll}}) {
    SCOPED_TRACE(c.level);
    auto config = android();
    config.extendDownloadDirs(c.level);
    // The entries present at construction stay in front. With the defaults the result has 1 + 50 =
    // 51 entries up to level 4 and 1 + 10 = 11 from level 5.
    Strings want = base.downloadDirs;
    want.insert(want.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(config.downloadDirs, want);
    // The added entries are copied, not moved, so the two source lists can serve a later call.
    EXPECT_EQ(config.downloadDirs0, base.downloadDirs0);
    EXPECT_EQ(config.downloadDirsAll, base.downloadDirsAll);
  }
  // A second preparation appends again, whatever the level.
  auto config = android();
  // Level 3 puts 50 entries at positions 1 to 50, then level 30 puts 10 more at 51 to 60. Nothing
  // is replaced and repeats are not removed.
  config.extendDownloadDirs(3);
  config.extendDownloadDirs(30);
  EXPECT_EQ(config.downloadDirs.size(), 1u + 50u + 10u);
  EXPECT_EQ(config.downloadDirs[1], base.downloadDirs0[0]);
  EXPECT_EQ(config.downloadDirs[51], base.downloadDirsAll[0]);
}

TEST(ResourceConfig, LevelListsFollowTheLevelBeingPrepared) {
  struct Case {
    int level;
    const char* file;
  };
  // Levels on both sides of each turn are tried: 4 still gets the first file and 5 the second, 18
  // the second and 19 already the third. Beyond that there is no further step, so 1000 gets the
  // same file as 19.
  for (const Case c : {Case{0, "rewriterMobile_4.js"}, Case{4, "rewriterMobile_4.js"}, Case{5, "rewriterMobile_19.js"},
                       Case{18, "rewriterMobile_19.js"}, Case{19, "rewriterMobile_99.js"},
                       Case{99, "rewriterMobile_99.js"}, Case{1000, "rewriterMobile_99.js"}}) {
    EXPECT_EQ(ResourceConfig::levelListFile(c.level), c.file) << c.level;
  }
}
