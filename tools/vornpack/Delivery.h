#pragma once
// Whether the launcher would ever bring an asset to a device, by the
// launcher's own resource lists (ResourceConfigAndroid, matched by
// PatternMatcher) and the level lists of the pack. An update downloads a
// storage entry (one that appStorageDirs places on the device, unless a
// server or application pattern comes first) that the interface or preload
// lists name at some level, or that a level list names by its normal-quality
// name. Server entries are loaded from the server whenever asked for, and the
// string file and the game module the launcher loads itself. The rest never
// arrives: entries that no list places anywhere, entries the
// launcher takes from its application package, and storage entries nothing
// wants. Nor does a wanted entry whose logical name is longer than the
// 100-byte name field of a tar header, which is all of a name the launcher's
// tar parser reads: no bundle can carry it.
//
// Both background sets count (the screen scale picks "/75" or "/100"), and
// every level's lists: a pack is for every device and every player.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::vornpack {

enum class Delivery {
  Downloaded,   // a storage entry that some update downloads
  FromServer,   // a server entry: always loaded from the server
  AppPackage,   // taken from the application package, never from the server
  NotListed,    // no resource list names it
  NotWanted,    // kept on the device once there, but no update asks for it
  NameTooLong,  // an update asks for it, but its name does not fit a bundle's tar header
};

// One sentence saying why an asset of that kind is never delivered (empty
// for the kinds that are).
const char* neverDeliveredReason(Delivery d);

class DeliveryCheck {
 public:
  DeliveryCheck();

  // levelLists: for each level list, the names it holds as written (the
  // level lists' own spelling: normal-quality art paths).
  Delivery of(std::string_view name, const std::map<int, std::vector<std::string>>& levelLists) const;

 private:
  struct Lists {
    std::vector<std::string> server, app, storage, wanted;
  };
  std::vector<Lists> variants_;  // one per background set
};

}  // namespace vorn::vornpack
