#pragma once
// The entry: the first thing on the screen. It shows the splash at once,
// scales the application root for the screen's density, starts the social
// bridge, and once the application's package has loaded (the controller's
// class is defined in the class space) creates the controller by its class
// name and puts it above the splash. Afterwards it only moves the splash
// when the controller asks ("hideSplash", "showSplash", "showSplashOnTop").
//
// The executable makes it with create() and adds it to the stage.

#include <memory>
#include <string>

#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"
#include "platform/events/ListenerGroup.h"

namespace vorn::app {

class VornMobileApp;

class VornMobilePreloaderAndroid : public platform::Sprite {
 public:
  static constexpr const char* SPLASH_PICTURE = "pictures/splash.jpg";
  static constexpr const char* CONTROLLER_CLASS = "VornMobileAppAndroid";

  static std::shared_ptr<VornMobilePreloaderAndroid> create();
  VornMobilePreloaderAndroid();
  ~VornMobilePreloaderAndroid() override;

  const std::shared_ptr<platform::Bitmap>& splash() const { return _splash; }
  const std::shared_ptr<VornMobileApp>& controller() const { return _controller; }

  // The screen density the runtime's capability string reports ("&DP=");
  // none when it holds no number there.
  static std::optional<double> densityFromCapabilities(const std::string& capabilities);

  // A load error of the application's package, from the backend.
  void packageLoadError(const std::string& text);

 protected:
  virtual void initSocialBridge();

 private:
  void onStage();
  void rescale();
  void frameHandler();
  void startController();
  void stopWatching();

  std::shared_ptr<platform::Bitmap> _splash;
  std::shared_ptr<VornMobileApp> _controller;
  bool _watching = true;
  platform::ListenerHandle _addedToStage;
  // The wait for the package (frames, resizes), dropped once it is there.
  platform::ListenerGroup _watchListeners;
  // The controller's splash events, for as long as the entry lives.
  platform::ListenerGroup _controllerListeners;
};

}  // namespace vorn::app
