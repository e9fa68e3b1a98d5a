#pragma once
// The application controller. Placed on the screen, it starts the launcher
// and runs the loading stages in their fixed order:
//
//   stage A   font module, configuration, version      failure: maintenance screen
//   sign-in   the platform's sign-in view              skipped by a test configuration
//   stage B   resource map, strings, tar update for the player's level + 1
//   stage C   game module (unless its class is known), interface bundles
//   game      the game module's controller gets the main container
//
// and afterwards serves the game: user registration with the game service,
// background updates, change of account ("clearAndLogin" on the stage; a
// test configuration goes from there straight to stage B, as it skips
// sign-in at the start), the device keys, pause and resume, exit and
// uncaught errors.
//
// The collaborators of the stages are reached through the protected factory
// methods below, so each part plugs in its own command or view. A base
// version whose part this build lacks fails with "Method
// VornMobileApp.<name> must be overrided" (as a command failure inside a
// stage, as an exception for the sign-in view and purchases); the log then
// says which piece was missing.
//
// Events sent on itself: "hideSplash" (start-up failed, stage B begins, the
// game starts); "showSplash" and "showSplashOnTop" come only from below.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/commands/SequenceCommand.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/events/ListenerGroup.h"
#include "platform/events/WeakFactory.h"
#include "platform/loop/Loop.h"
#include "platform/modules/ClassSpace.h"
#include "core/views/IAuthView.h"
#include "core/LauncherContext.h"
#include "gamemodule/IMobileGameControllerWrapper.h"
#include "gamemodule/StageEventBus.h"
#include "core/PreloadContext.h"
#include "app/ProgressBarSettings.h"
#include "core/ResourceUpdateCommand.h"

namespace vorn::platform {
class LocalStore;
class Stage;
}  // namespace vorn::platform

namespace vorn::app {

class VornMobileApp : public platform::Sprite, public platform::Object {
 public:
  static constexpr const char* WRAPPER_CLASSNAME = gamemodule::IMobileGameControllerWrapper::WRAPPER_CLASSNAME;
  static constexpr const char* FONT_MODULE_URL = "app:/opensans.swf";
  static constexpr const char* GAME_MODULE = "VornMobileClasses.swf";

  static constexpr const char* HIDE_SPLASH = "hideSplash";
  static constexpr const char* SHOW_SPLASH = "showSplash";
  static constexpr const char* SHOW_SPLASH_ON_TOP = "showSplashOnTop";
  static constexpr const char* CLEAR_AND_LOGIN = gamemodule::StageEventBus::CLEAR_AND_LOGIN;
  static constexpr const char* LEVEL_CHANGED = gamemodule::StageEventBus::LEVEL_CHANGED;

  static constexpr int HINT_COUNT = 15;
  static constexpr const char* MOVING_FILES_TEXT = "Перемещение файлов на SD карту: ";
  static constexpr const char* STAGE_C_FAILED_TEXT = "Ошибка загрузки. Пробуем ещё раз.\n";

  // Stage B runs again when the game cannot start (or the stage itself
  // failed): at once the first time, then after a pause that doubles up to
  // this limit, so a server that keeps failing is not asked in a tight loop.
  static constexpr std::int64_t MAX_RETRY_PAUSE_MS = 30000;

  enum class AppState { Created, Startup, Maintenance, SignIn, Resources, Interface, GameStart, InGame };

  VornMobileApp();
  ~VornMobileApp() override;

  AppState appState() const { return _appState; }
  const std::shared_ptr<core::PreloadContext>& preloadContext() const { return _preloadContext; }
  const std::shared_ptr<platform::Sprite>& mainContainer() const { return _mainContainer; }
  // Null before sign-in and in test mode.
  const nlohmann::json& authParams() const { return _authParams; }
  const std::shared_ptr<gamemodule::IMobileGameControllerWrapper>& gameController() const {
    return _mobileGameControllerWrapper;
  }
  unsigned downloadStreamCount() const { return _downloadStreemCount; }
  // The launcher's settings, fixed by the platform controller at
  // construction and handed to every stage through the run's record.
  const core::LauncherContext& launcherContext() const { return *_launcherContext; }

 protected:
  // --- What a platform controller supplies.
  // The sign-in view, made with the main container and the context.
  virtual std::shared_ptr<core::IAuthView> createAuthView();
  // Creates the game's controller into _mobileGameControllerWrapper; false
  // when it cannot be created.
  virtual bool createMobileWrapper();
  // The purchase and rate controllers, on the stage event bus.
  virtual void initPurchases();

  // --- Collaborators of the stages.
  // Stage B: the resource map (completes with the context) and the string file.
  virtual std::shared_ptr<platform::AsyncCommand> createRewriterCommand();
  virtual std::shared_ptr<platform::AsyncCommand> createLocaleCommand();
  // The tar update for a level with that many download streams; used for the
  // foreground update of stage B and the background update the game asks
  // for. Null when this build has none (stage B then cannot finish).
  virtual std::shared_ptr<core::ResourceUpdateCommand> createTarUpdate(int level, unsigned streams);
  // Stage C: loading the game module, and the interface preload (a progress
  // source too, when it is one).
  virtual std::shared_ptr<platform::AsyncCommand> createGameModuleCommand();
  virtual std::shared_ptr<platform::AsyncCommand> createPreloadGuiCommand();
  // A loading screen's progress bar; null when this build has no bar. The
  // controller puts it on the screen first and then gives it its source
  // (null detaches it), so the bar starts from what the source says.
  virtual std::shared_ptr<platform::DisplayObject> createProgressBar(const ProgressBarSettings& settings);
  virtual void setProgressSource(const std::shared_ptr<platform::DisplayObject>& bar,
                                 std::shared_ptr<core::ProgressSource> source);
  // The line above the update progress bar.
  virtual std::shared_ptr<platform::TextField> createMovingFilesLabel();
  virtual std::shared_ptr<platform::DisplayObject> createMaintanceScreen();
  // The interface bundles the game asks to keep loaded.
  virtual void addPreloadedResource(const std::string& name);
  virtual void clearPreloadedResources();

  // The stage: the event bus shared with the game module. Null off the screen.
  platform::Stage* eventBus() const { return stage(); }

  // Filled by the platform controller's constructor, read-only once started.
  std::shared_ptr<core::LauncherContext> _launcherContext = std::make_shared<core::LauncherContext>();
  std::shared_ptr<platform::SequenceCommand> _preloadCommand;
  std::shared_ptr<core::PreloadContext> _preloadContext;
  nlohmann::json _authParams;
  std::shared_ptr<core::IAuthView> _authView;
  std::shared_ptr<platform::DisplayObject> _updateProgressBar;
  std::shared_ptr<platform::DisplayObject> _preloadGuiProgressBar;
  std::shared_ptr<core::ResourceUpdateCommand> _backgroundLoadingCommand;
  std::shared_ptr<gamemodule::IMobileGameControllerWrapper> _mobileGameControllerWrapper;
  std::shared_ptr<void> _purchaseController;
  unsigned _downloadStreemCount = 3;
  std::shared_ptr<platform::TextField> _movingFilesLabel;
  std::shared_ptr<core::ResourceUpdateCommand> _updCommand;
  std::shared_ptr<platform::LocalStore> _so;
  std::shared_ptr<platform::Sprite> _mainContainer;

 private:
  void initApp();
  void loadConfig();
  void startupFailed(const std::string& reason);
  void startupCompleted();
  void login();
  void authViewConnectHandler();
  void preloadResources();
  void resourcesFailed(const std::string& reason);
  void preloadGUI();
  void preloadCommandEnded();
  void startGame();
  void retryResources(const std::string& why, const std::string& screenTextKey);
  void removeRetryScreen();
  void showMaintanceScreen();

  void userAddedHandler(const platform::Event& e);
  void userIconsAddedHandler(const platform::Event& e);
  void startBackgroundLoading();
  void stopBackgroundLoading();
  void clearAndLogin();
  void keyDownHandler(platform::Event& e);
  void deactivateHandler();
  void activateHandler();
  void uncaughtErrorHandler(platform::Event& e);
  void exitApplication();

  void removeUpdateDisplay();
  void removePreloadGuiProgressBar();
  void forgetGameController();
  std::shared_ptr<platform::Sprite> newMainContainer();
  std::shared_ptr<VornMobileApp> self();

  AppState _appState = AppState::Created;
  bool _started = false;
  std::shared_ptr<platform::SequenceCommand> _startupCommand;
  std::shared_ptr<platform::SequenceCommand> _resourcesCommand;
  int _resourceRetries = 0;
  platform::Loop::TimerId _retryTimer = 0;
  // Shown while a retry of the resources stage waits.
  std::shared_ptr<platform::DisplayObject> _retryScreen;

  // One group per lifetime: the controller's own (the application and the
  // stage bus), each stage's, the sign-in view's, the update's (its
  // completion and the moving-files label), the game's, and the wait for
  // the next activation.
  platform::ListenerGroup _appListeners;
  platform::ListenerGroup _startupListeners;
  platform::ListenerGroup _authListeners;
  platform::ListenerGroup _resourcesListeners;
  platform::ListenerGroup _updListeners;
  platform::ListenerGroup _preloadListeners;
  platform::ListenerGroup _gameListeners;
  platform::ListenerGroup _activateListeners;
  // Timers and callbacks that may fire after the controller is gone.
  platform::WeakFactory<VornMobileApp> _weak{this};
};

}  // namespace vorn::app
