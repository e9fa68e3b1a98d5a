#include "Delivery.h"

#include <algorithm>

#include "locale/Locale.h"
#include "resources/PatternMatcher.h"
#include "resources/ResourceConfigAndroid.h"
#include "resources/tar/TarParser.h"
#include "resources/update/TarUpdatePlan.h"

namespace vorn::vornpack {

using resources::PatternMatcher;

const char* neverDeliveredReason(Delivery d) {
  switch (d) {
    case Delivery::AppPackage:
      return "the launcher takes it from its application package, never from the server";
    case Delivery::NotListed:
      return "no resource list of the launcher names it, so no update downloads it";
    case Delivery::NotWanted:
      return "it is kept on the device, but no download set, preload list or level list names it, so no update "
             "downloads it";
    case Delivery::NameTooLong:
      return "its logical name is longer than the 100 bytes a bundle's tar entry can name, so no update downloads it";
    case Delivery::Downloaded:
    case Delivery::FromServer:
      break;
  }
  return "";
}

DeliveryCheck::DeliveryCheck() {
  // The lists are built before the downloaded string file is merged, so the
  // built-in texts are the ones that name the bundles.
  for (const char* backgrounds : {"/75", "/100"}) {
    resources::ResourceConfigAndroid config(resources::ResourceConfigAndroid::Sources{
        [](const std::string& key) { return locale::Locale::getString(key); }, "/low", backgrounds});
    Lists l;
    l.server = config.serverDirs;
    l.app = config.appDirs;
    l.storage = config.appStorageDirs;
    // Every level's download set: the starter set up to level 4, the broad
    // folders above it, and the preload list at any level.
    l.wanted = config.downloadDirs;
    l.wanted.insert(l.wanted.end(), config.downloadDirs0.begin(), config.downloadDirs0.end());
    l.wanted.insert(l.wanted.end(), config.downloadDirsAll.begin(), config.downloadDirsAll.end());
    l.wanted.insert(l.wanted.end(), config.preloadDirs.begin(), config.preloadDirs.end());
    variants_.push_back(std::move(l));
  }
}

Delivery DeliveryCheck::of(std::string_view name, const std::map<int, std::vector<std::string>>& levelLists) const {
  // The update asks the level list for the name with the low-quality art
  // under its normal-quality path.
  // The string file and the game module the launcher loads by name itself.
  if (name == "locale.js" || name == "VornMobileClasses.swf") return Delivery::Downloaded;
  const std::string listed = resources::TarUpdatePlan::levelListName(name, true);
  bool inLevelList = false;
  for (const auto& [level, names] : levelLists)
    inLevelList = inLevelList || std::binary_search(names.begin(), names.end(), listed);
  Delivery best = Delivery::NotListed;
  for (const auto& l : variants_) {
    Delivery d;
    if (PatternMatcher::matchesAny(name, l.server))
      d = Delivery::FromServer;
    else if (PatternMatcher::matchesAny(name, l.app))
      d = Delivery::AppPackage;
    else if (!PatternMatcher::matchesAny(name, l.storage))
      d = Delivery::NotListed;
    else if (inLevelList || PatternMatcher::matchesAny(name, l.wanted))
      d = Delivery::Downloaded;
    else
      d = Delivery::NotWanted;
    // Delivered on some device is delivered; otherwise the most telling
    // reason (a storage entry nobody wants before one no list names).
    if (d == Delivery::Downloaded)
      return name.size() > resources::TarParser::NAME_LENGTH ? Delivery::NameTooLong : d;
    if (d == Delivery::FromServer) return d;
    if (d == Delivery::NotWanted || (d == Delivery::AppPackage && best == Delivery::NotListed)) best = d;
  }
  return best;
}

}  // namespace vorn::vornpack
