/*
 * Fills the seven pattern lists of the base class for Android, mixing fixed name fragments with
 * paths put together from the sources handed in. The constructor stores the sources, checks the
 * lookup and then runs the list building once, in that order, because the building reads all three
 * sources. Every list is assigned whole rather than appended to, so a second run would also
 * discard whatever a level had added to the download list.
 */
#include "resources/ResourceConfigAndroid.h"

#include <stdexcept>
#include <utility>

namespace vorn::resources {

// DeferInit picks the base constructor that leaves the lists empty; the default one would run the
// base init() and throw.
ResourceConfigAndroid::ResourceConfigAndroid(Sources sources)
    : ResourceConfig(DeferInit{}), sources_(std::move(sources)) {
  if (!sources_.localeText) throw std::invalid_argument("ResourceConfigAndroid needs a string table lookup");
  // Inside this constructor the virtual call resolves to this class's init(), even when a further
  // derived object is being built.
  init();
}

void ResourceConfigAndroid::init() {
  // The returned text is used as a pattern as it stands: a dot in it matches any one character,
  // and an empty text would match every name of the map.
  const auto text = [this](const char* key) { return sources_.localeText(key); };
  // The low path has to bring its own leading slash: "/low" gives "lib/graphics/gfx/low", so the
  // characters entry becomes "lib/graphics/gfx/low/characters". An empty one leaves the normal
  // folder.
  const std::string gfx = "lib/graphics/gfx" + sources_.lowPath;

  // A clan icon also matches "lib/graphics/icons/" in the storage list; it counts as a server file
  // because this list is tested first.
  serverDirs = {"connection-config", "lib/graphics/icons/clan_icons/"};

  // Backgrounds are built without the low folder: with "/75" the entry is
  // "lib/graphics/gfx/backgrounds/75" at either art quality.
  appStorageDirs = {
      text("main_screen_image_bundle"),
      text("preloaders_bundle"),
      text("attention_label_bundle"),
      "VornMobileClasses.swf",
      "lib/graphics/gui/swf",
      "lib/graphics/gui/sfx",
      "lib/graphics/gui/new_gui_swf",
      gfx + "/characters",
      gfx + "/creature",
      gfx + "/effects",
      gfx + "/world",
      "lib/graphics/gfx/backgrounds" + sources_.resourcePath,
      "lib/graphics/icons/",
      "lib/sounds",
      "locale.js",
  };

  appDirs = {"opensans.swf"};

  // Numbered siblings need entries of their own: "blocks.swf" does not match "blocks2.swf", since
  // its dot takes the "2" and the next "s" then meets the real dot.
  preloadDirs = {
      text("main_screen_image_bundle"),
      text("preloaders_mobile_bundle"),
      text("rate_btn_background_bundle"),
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

  // The game module belongs to the download set at every level.
  downloadDirs = {"VornMobileClasses.swf"};

  // The three entries below "lib/graphics/gfx" name normal-quality paths:
  // with the low-quality art in use they match no storage entry, so they
  // download nothing.
  downloadDirs0 = {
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

  // Whole folders here, where the low-level list mostly picks single files. The art entries use
  // the same prefix as the storage list, so they follow the quality in use. "/creature/male" does
  // not cover the female files, as the slash must stand right before "male".
  downloadDirsAll = {
      "lib/graphics/gui/swf",
      "lib/graphics/gui/sfx",
      "lib/graphics/gui/new_gui_swf",
      "lib/sounds",
      gfx + "/characters/",
      gfx + "/creature/selectors.arp",
      gfx + "/creature/male",
      gfx + "/creature/female",
      "lib/sounds/",
      "lib/graphics/icons/",
  };
}

}  // namespace vorn::resources
