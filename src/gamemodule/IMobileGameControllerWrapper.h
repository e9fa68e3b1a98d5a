#pragma once
// The game's controller as the launcher sees it. The game module defines the
// implementation under WRAPPER_CLASSNAME in the class space, constructible
// without arguments; the launcher creates one per game start, calls start()
// once, and afterwards only the other operations.
//
// Events it sends (names below): "userAdded" (DataEvent, the user id as
// text), "userIconsAdded" (DynamicEvent with "bundles", an array of resource
// names), "exit", "stopBackroundLoading", "startBackgroundLoading".
//
// Besides this object the module relies on the launcher's classes and their
// static state in the same class space (the resource map, the shared bundle
// manager, PreloadedResources, the log, the strings) and on the stage event
// bus (StageEventBus); it defines the shop class (IDonateController) and
// keeps the player's level under "level" in the store "vornzone".

#include <memory>

#include <nlohmann/json.hpp>

#include "platform/events/EventDispatcher.h"
#include "platform/modules/ClassSpace.h"

namespace vorn::platform {
class DisplayObjectContainer;
}
namespace vorn::resources {
class URLRewriter;
}

namespace vorn::gamemodule {

class IMobileGameControllerWrapper : public platform::EventDispatcher, public platform::Object {
 public:
  static constexpr const char* WRAPPER_CLASSNAME = "ru.vorn.mobile.app.MobileGameControllerWrapper";

  static constexpr const char* USER_ADDED = "userAdded";
  static constexpr const char* USER_ICONS_ADDED = "userIconsAdded";
  static constexpr const char* EXIT = "exit";
  static constexpr const char* STOP_BACKGROUND_LOADING = "stopBackroundLoading";
  static constexpr const char* START_BACKGROUND_LOADING = "startBackgroundLoading";

  ~IMobileGameControllerWrapper() override = default;

  // container: where the game draws (the launcher's main container).
  // authParams: the sign-in result, null in test mode. urlRewriter: the
  // current resource map, URLRewriter::instance (null until the map is
  // loaded).
  virtual void start(std::shared_ptr<platform::DisplayObjectContainer> container, const nlohmann::json& authParams,
                     std::shared_ptr<resources::URLRewriter> urlRewriter) = 0;
  virtual void back() = 0;
  virtual void showExitDialog() = 0;
  virtual void pauseActivity() = 0;
  virtual void restoreActivity() = 0;
  virtual void showSettings() = 0;
};

}  // namespace vorn::gamemodule
