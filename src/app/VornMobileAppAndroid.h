#pragma once
// The Android controller: the platform settings (the Android resource
// lists, parser throttle off, one download stream, the game-service id, and
// its secret and the module signing key from the build settings) and the
// platform's pieces: the sign-in view (Google accounts of the device, or
// the web sign-in page), the resource map and string file stages, the tar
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
#include "commerce/purchases/GooglePlayPurchasesController.h"
#include "commerce/rate/RateController.h"

namespace vorn::app {

class VornMobileAppAndroid : public VornMobileApp {
 public:
  static constexpr const char* CLASS_NAME = "VornMobileAppAndroid";
  // This application's id at the game service.
  static constexpr int GAME_SERVICE_APP_ID = 92;

  VornMobileAppAndroid();

  static void registerClass();

 protected:
  std::shared_ptr<core::IAuthView> createAuthView() override;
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
  // controller, both on the stage event bus (null off the screen, with a
  // log line). The purchase controller's set-up throws when the game module
  // defines no shop class.
  virtual std::shared_ptr<commerce::GooglePlayPurchasesController> createPurchaseController();
  virtual std::shared_ptr<commerce::RateController> createRateController();

  std::shared_ptr<commerce::RateController> _rateController;
};

}  // namespace vorn::app
