#pragma once
// The demo game's controller, created by the launcher by its class name for
// every game start. start() puts the camp screen into the launcher's main
// container; the other operations go to that screen. The screen sends the
// controller's events ("userAdded", "userIconsAdded", "exit",
// "startBackgroundLoading", "stopBackroundLoading") through it.

#include <memory>

#include "gamemodule/IMobileGameControllerWrapper.h"
#include "platform/events/WeakFactory.h"

namespace vorn::demogame {

class GameScreen;

class MobileGameControllerWrapper : public gamemodule::IMobileGameControllerWrapper {
 public:
  MobileGameControllerWrapper();
  ~MobileGameControllerWrapper() override;

  void start(std::shared_ptr<platform::DisplayObjectContainer> container, const nlohmann::json& authParams,
             std::shared_ptr<resources::URLRewriter> urlRewriter) override;
  void back() override;
  void showExitDialog() override;
  void pauseActivity() override;
  void restoreActivity() override;
  void showSettings() override;

  const std::shared_ptr<GameScreen>& screen() const { return screen_; }

 private:
  std::shared_ptr<GameScreen> screen_;
  platform::WeakFactory<MobileGameControllerWrapper> weak_{this};
};

}  // namespace vorn::demogame
