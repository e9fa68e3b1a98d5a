#pragma once
// The demo game's pictures, loaded by logical name through the launcher's
// resource-bundle manager: the manager maps each name through the current
// resource map, so a picture comes from the storage root once the update
// brought it, and from the server before that. Bundles the interface
// preload already holds are handed over at once.
//
// A request's callback runs once, on a later turn or at once, with the
// decoded picture, or with none when the bundle failed or is no picture
// (the log says which). Callbacks never run after the GameArt is gone.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/events/ListenerGroup.h"

namespace vorn::platform {
class BundleLoad;
}

namespace vorn::demogame {

class GameArt {
 public:
  using Ready = std::function<void(std::shared_ptr<platform::BitmapData>)>;

  void request(const std::string& name, Ready ready);

 private:
  struct Pending {
    std::shared_ptr<platform::BundleLoad> load;
    platform::ListenerGroup listeners;
  };
  void finished(platform::BundleLoad* load, const Ready& ready);

  std::vector<std::unique_ptr<Pending>> pending_;
};

}  // namespace vorn::demogame
