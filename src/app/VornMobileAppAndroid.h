#pragma once
// The Android controller: the platform settings (the Android resource
// lists, parser throttle off, one download stream, the game-service id, and
// its secret and the module signing key from the build settings) and the
// platform's pieces: the resource map and string file stages, the tar
// update, the signed game module and the interface preload of stage C, the
// game's controller by its class name, and the purchase and rate
// controllers.
//
// The class is defined in the class space as CLASS_NAME when the launcher
// library loads, so the entry can create it by name as soon as the
// application's package is there; registerClass() defines it again (for a
// class space that had it taken away).

#include <memory>

#include "app/VornMobileApp.h"

namespace vorn::app {

class VornMobileAppAndroid : public VornMobileApp {
 public:
  static constexpr const char* CLASS_NAME = "VornMobileAppAndroid";
  // This application's id at the game service.
  static constexpr int GAME_SERVICE_APP_ID = 92;

  VornMobileAppAndroid();

  static void registerClass();

 protected:
  bool createMobileWrapper() override;
  void initPurchases() override;
  std::shared_ptr<platform::AsyncCommand> createRewriterCommand() override;
  std::shared_ptr<platform::AsyncCommand> createLocaleCommand() override;
  std::shared_ptr<core::ResourceUpdateCommand> createTarUpdate(int level, unsigned streams) override;
  std::shared_ptr<platform::AsyncCommand> createGameModuleCommand() override;
  std::shared_ptr<platform::AsyncCommand> createPreloadGuiCommand() override;
  void addPreloadedResource(const std::string& name) override;
  void clearPreloadedResources() override;
  std::shared_ptr<platform::DisplayObject> createProgressBar(const ProgressBarSettings& settings) override;
  void setProgressSource(const std::shared_ptr<platform::DisplayObject>& bar,
                         std::shared_ptr<core::ProgressSource> source) override;

  // The purchase controller for the "google" market and the rate
  // controller, both on the stage event bus; null where this build has
  // none (the log says so).
  virtual std::shared_ptr<void> createPurchaseController();
  virtual std::shared_ptr<void> createRateController();

  std::shared_ptr<void> _rateController;
};

}  // namespace vorn::app
