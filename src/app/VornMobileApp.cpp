/*
 * Drives the launcher from its first appearance on the stage to the running game, as a chain of
 * stages whose completion callbacks start the next: configuration, sign-in, resource update,
 * interface preload, game start. _appState names the current stage, and every stage has its own
 * listener group, which is dropped when the stage ends so that late reports cannot start anything
 * twice. A failed configuration or sign-in view ends on the maintenance screen, while a failed
 * resource update or game start goes back to the resources stage after a growing pause.
 * clearAndLogin() can cut in and begin again for another account.
 */
#include "app/VornMobileApp.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "bridges/orvs/ORVSInitiator.h"
#include "bridges/orvs/ORVSUsers.h"
#include "commerce/stats/StatAction.h"
#include "commerce/stats/StatManager.h"
#include "locale/l10n.h"
#include "platform/app/Application.h"
#include "platform/events/DataEvent.h"
#include "platform/events/DynamicEvent.h"
#include "platform/events/ProgressEvent.h"
#include "platform/display/Stage.h"
#include "platform/log/DebugConsole.h"
#include "platform/store/LocalStore.h"
#include "platform/values/NumberFormat.h"
#include "core/LevelValue.h"
#include "resources/URLRewriter.h"
#include "startup/LoadAndParseConfigCommand.h"
#include "gamemodule/LoadSWFCommand.h"
#include "startup/LoadVersionCommand.h"
#include "app/MaintanceScreen.h"
#include "app/RetryScreen.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"
#include "startup/MarketConfig.h"
#include "core/StoreKeys.h"
#include "core/Tracer.h"
#include "toolkit/ScaleSettings.h"

namespace vorn::app {

using commerce::StatAction;
using commerce::StatManager;
using platform::CommandEvent;
using platform::Event;

namespace {

// A command whose part this build does not have: it fails when run, so the
// stage it sits in reports exactly what is missing.
class MissingCommand : public platform::AsyncCommand {
 public:
  // The failure is reported from inside execute(), before it returns, so listeners have to be
  // attached before the command is run.
  explicit MissingCommand(std::string reason) : reason_(std::move(reason)) {}
  void execute() override {
    markRunning();
    notifyFail(reason_);
  }

 private:
  std::string reason_;
};

// Runs a command and completes whatever it reports. The string file is not
// worth stopping the start for: the built-in strings stand in for it.
class CompleteAnywayCommand : public platform::AsyncCommand {
 public:
  CompleteAnywayCommand(std::shared_ptr<platform::AsyncCommand> inner, std::string name)
      : inner_(std::move(inner)), name_(std::move(name)) {}
  // Both listeners are in place before the inner command runs, because it may report at once, as
  // MissingCommand does.
  void execute() override {
    markRunning();
    listeners_.listen(*inner_, CommandEvent::COMPLETE, [this](Event&) { finish(); });
    listeners_.listen<CommandEvent>(*inner_, CommandEvent::FAIL, [this](CommandEvent& e) {
      core::Tracer::add(name_ + " failed, going on without it:", e.reason);
      finish();
    });
    inner_->execute();
  }

 private:
  void finish() {
    // Dropped before completion is announced, so a second report from the inner command cannot
    // complete this one twice.
    listeners_.reset();
    notifyComplete();
  }
  std::shared_ptr<platform::AsyncCommand> inner_;
  std::string name_;
  platform::ListenerGroup listeners_;
};

std::string mustBeOverrided(const std::string& method) { return "Method VornMobileApp." + method + " must be overrided"; }

// A factory that gave nothing counts as a missing part.
std::shared_ptr<platform::AsyncCommand> orMissing(std::shared_ptr<platform::AsyncCommand> command,
                                                  const std::string& method) {
  // What a null factory result leads to depends on where the command sits: for the rewriter the
  // resources stage fails and is retried, for the string file the start goes on, and for the game
  // module or interface preload the failure is logged and startGame() is still tried.
  if (command) return command;
  return std::make_shared<MissingCommand>("VornMobileApp." + method + " gave no command");
}

// User ids arrive as numbers from the service and as texts from the game.
std::string idText(const nlohmann::json& v) {
  // A text is taken as it is, since dump() would put quotes around it: the text "42" and the
  // number 42 both give 42 and compare equal.
  if (v.is_string()) return v.get<std::string>();
  // Whole numbers as their exact digits: a double would make neighbouring
  // long ids equal and a long id unequal to its own text.
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) return platform::formatNumber(v.get<double>());
  return v.dump();
}

}  // namespace

VornMobileApp::VornMobileApp() {
  // Opened before anything else, as the later stages read the stored level from it and
  // clearAndLogin() removes the account's keys there.
  _so = platform::LocalStore::open(core::StoreKeys::STORE_NAME);
  _mainContainer = newMainContainer();
  // Started once placed on the screen; the entry adds the controller only
  // after construction, so a platform subclass's settings are in place.
  _startupListeners.listen(*this, Event::ADDED_TO_STAGE, [this](Event& e) {
    // initApp() sets _started, so the start happens once even if the object is taken off the stage
    // and put back.
    if (e.target() != this || _started) return;
    _startupListeners.reset();
    initApp();
  });
}

VornMobileApp::~VornMobileApp() {
  // A pending retry must not outlive the object. The loop is asked for with currentOrNull(), so
  // destruction without a running loop simply skips the cancelling.
  if (_retryTimer)
    if (auto* loop = platform::Loop::currentOrNull()) loop->cancelTimer(_retryTimer);
}

std::shared_ptr<VornMobileApp> VornMobileApp::self() {
  // Needs an object already owned by a shared_ptr, so it cannot be used from the constructor or
  // the destructor.
  return std::static_pointer_cast<VornMobileApp>(shared_from_this());
}

std::shared_ptr<platform::Sprite> VornMobileApp::newMainContainer() {
  auto c = std::make_shared<platform::Sprite>();
  c->setName("mainContainer");
  return c;
}

// --- Start -------------------------------------------------------------

void VornMobileApp::initApp() {
  _started = true;
  core::Tracer::add("VornMobileApp.initApp()");
  platform::Stage* bus = eventBus();
  bus->stageFocusRect = false;
  bus->align = "TL";
  bus->scaleMode = "noScale";
  startup::MarketConfig::setMarket(startup::MarketConfig::GOOGLE);
  // The bridge first, so that the very first action below already reaches it.
  bridges::orvs::ORVSInitiator::init(*_launcherContext);
  // The statistics get the stage's event bus before START is created.
  StatManager::init(*bus);
  StatManager::createEvent(StatAction::START);

  auto& app = platform::Application::instance();
  _appListeners.listen(app, platform::UncaughtErrorEvent::UNCAUGHT_ERROR, [this](Event& e) { uncaughtErrorHandler(e); });
  _appListeners.listen(app, platform::KeyboardEvent::KEY_DOWN, [this](Event& e) { keyDownHandler(e); });
  _appListeners.listen(app, Event::DEACTIVATE, [this](Event&) { deactivateHandler(); });
  app.setKeepAwake(true);

  addChild(_mainContainer);
  // Any code that can reach the stage's bus can ask for a change of account this way, without
  // knowing this class.
  _appListeners.listen(*bus, CLEAR_AND_LOGIN, [this](Event&) { clearAndLogin(); });
  loadConfig();
}

// --- Stage A -----------------------------------------------------------

void VornMobileApp::loadConfig() {
  _appState = AppState::Startup;
  core::Tracer::add("VornMobileApp.loadConfig()");
  _preloadContext = std::make_shared<core::PreloadContext>();
  _preloadContext->launcher = _launcherContext;
  // The steps are added in running order: font module, configuration, version. The last two share
  // _preloadContext, which later stages go on using for the test flag, the level and the URL
  // rewriter. The listeners are attached before execute(), as a step may fail at once.
  _startupCommand = std::make_shared<platform::SequenceCommand>();
  _startupCommand->add(std::make_shared<gamemodule::LoadSWFCommand>(FONT_MODULE_URL));
  _startupCommand->add(std::make_shared<startup::LoadAndParseConfigCommand>(_preloadContext));
  _startupCommand->add(std::make_shared<startup::LoadVersionCommand>(_preloadContext));
  _startupListeners.listen(*_startupCommand, CommandEvent::COMPLETE, [this](Event&) { startupCompleted(); });
  _startupListeners.listen<CommandEvent>(*_startupCommand, CommandEvent::FAIL,
                                         [this](CommandEvent& e) { startupFailed(e.reason); });
  _startupCommand->execute();
}

void VornMobileApp::startupFailed(const std::string& reason) {
  // Nothing is retried from here: the state stays at Maintenance, and the splash is hidden first
  // so that it does not cover the picture.
  _startupListeners.reset();
  core::Tracer::add("VornMobileApp: the start-up stage failed:", reason);
  dispatchEvent(Event(HIDE_SPLASH));
  showMaintanceScreen();
}

void VornMobileApp::startupCompleted() {
  _startupListeners.reset();
  // A test configuration skips the sign-in, so _authParams gets nothing from a view and the level
  // comes from the store or falls back to 0.
  if (_preloadContext->isTest())
    preloadResources();
  else
    login();
}

void VornMobileApp::showMaintanceScreen() {
  _appState = AppState::Maintenance;
  if (auto screen = createMaintanceScreen()) _mainContainer->addChild(screen);
}

// --- Sign-in -----------------------------------------------------------

void VornMobileApp::login() {
  _appState = AppState::SignIn;
  try {
    _authView = createAuthView();
    // A null view is turned into an exception so that it takes the same way out as a factory that
    // throws, which the base version does.
    if (!_authView) throw std::logic_error("VornMobileApp.createAuthView gave no view");
  } catch (const std::exception& e) {
    // Nothing can go on without a sign-in: the player gets the maintenance
    // picture rather than a splash that never ends, and Back still exits.
    core::Tracer::add("VornMobileApp.login: no sign-in view:", e.what());
    _authView.reset();
    dispatchEvent(Event(HIDE_SPLASH));
    showMaintanceScreen();
    return;
  }
  _authListeners.listen(*_authView, core::IAuthView::CONNECT, [this](Event&) { authViewConnectHandler(); });
  _authView->login();
}

void VornMobileApp::authViewConnectHandler() {
  core::Tracer::add("VornMobileApp.authView_connectHandler(event)");
  // Moving the view into a local empties the member, so a second CONNECT finds null and returns.
  // The local also keeps the view alive until its parameters are read and destruct() has run; the
  // parameters are taken first.
  auto view = std::move(_authView);
  if (!view) return;
  _authParams = view->authParams();
  _authListeners.reset();
  view->destruct();
  StatManager::createEvent(StatAction::LOGIN);
  preloadResources();
}

// --- Stage B -----------------------------------------------------------

void VornMobileApp::removeRetryScreen() {
  if (!_retryScreen) return;
  if (_retryScreen->parent()) _retryScreen->parent()->removeChild(_retryScreen);
  _retryScreen.reset();
}

// Builds stage B afresh on every call, be it the first run, a retry or a change of account:
// rewriter, string file, then resource update. The retry screen of the previous round is removed
// first.
void VornMobileApp::preloadResources() {
  removeRetryScreen();
  _appState = AppState::Resources;
  core::Tracer::add("VornMobileApp.preloadResources()");
  dispatchEvent(Event(HIDE_SPLASH));

  std::optional<int> level;
  // The level from the sign-in wins, then the stored one, then 0. A sign-in value that gives no
  // number also falls through to the store.
  if (_authParams.is_object() && _authParams.contains("level")) level = core::levelFromValue(_authParams["level"]);
  if (!level) level = core::levelFromValue(_so->get(core::StoreKeys::LEVEL));
  const int lvl = level.value_or(0);
  StatManager::setLevel(lvl);
  _preloadContext->level = lvl;

  // The update is asked for one level ahead: level 7 requests 8, and no known level requests 1. A
  // null result is allowed here and becomes a failing step further down.
  _updCommand = createTarUpdate(lvl + 1, _downloadStreemCount);

  ProgressBarSettings bar;
  bar.pictures = ProgressBarSettings::Pictures::All;
  for (int i = 0; i < HINT_COUNT; ++i) bar.texts.push_back(l10n("download_help_text_" + std::to_string(i)));
  bar.pictureIntervalMs = 15000;
  bar.textIntervalMs = 10000;
  bar.progressDelimeter = 5;
  _updateProgressBar = createProgressBar(bar);
  // The bar is optional. When there is one, it follows the update command itself, not the whole
  // sequence, so the rewriter and string file steps do not move it.
  if (_updateProgressBar) {
    _mainContainer->addChild(_updateProgressBar);
    setProgressSource(_updateProgressBar, _updCommand);
  }

  _movingFilesLabel = createMovingFilesLabel();
  if (_movingFilesLabel) {
    _movingFilesLabel->setText(l10n("download_progressbar_text_0"));
    _mainContainer->addChild(_movingFilesLabel);
  }

  _resourcesCommand = std::make_shared<platform::SequenceCommand>();
  _resourcesCommand->add(orMissing(createRewriterCommand(), "createRewriterCommand"));
  _resourcesCommand->add(std::make_shared<CompleteAnywayCommand>(orMissing(createLocaleCommand(), "createLocaleCommand"),
                                                                 "The string file"));
  if (_updCommand) {
    if (_movingFilesLabel) {
      _updListeners.listen<platform::ProgressEvent>(
          *_updCommand, core::ResourceUpdateCommand::MOVING_FILES_PROGRESS, [this](platform::ProgressEvent& p) {
            if (!_movingFilesLabel) return;
            _movingFilesLabel->setText(std::string(MOVING_FILES_TEXT) + platform::formatNumber(p.bytesLoaded) + " / " +
                                       platform::formatNumber(p.bytesTotal));
          });
    }
    // The update's own completion leads on, not the sequence's.
    _updListeners.listen(*_updCommand, CommandEvent::COMPLETE, [this](Event&) { preloadGUI(); });
    // Has to be the last step: its completion starts the next stage directly, so a step added
    // after it would not be waited for.
    _resourcesCommand->add(_updCommand);
  } else {
    _resourcesCommand->add(std::make_shared<MissingCommand>(mustBeOverrided("createTarUpdate")));
  }
  // Without the resource map nothing later can work; the stage is tried
  // again after a pause instead of leaving the player on a screen that
  // never moves.
  _resourcesListeners.listen<CommandEvent>(*_resourcesCommand, CommandEvent::FAIL,
                                           [this](CommandEvent& e) { resourcesFailed(e.reason); });
  _resourcesCommand->execute();
}

void VornMobileApp::resourcesFailed(const std::string& reason) {
  // The listeners go first, so the failed sequence cannot report again while the retry is being
  // set up.
  _resourcesListeners.reset();
  core::Tracer::add("VornMobileApp.preloadResources: the resources stage failed:", reason);
  removeUpdateDisplay();
  retryResources("the resources stage failed", "resources_retry_text");
}

void VornMobileApp::retryResources(const std::string& why, const std::string& screenTextKey) {
  // The first retry runs with no pause, later ones double: n = 1 gives 1000 ms, n = 2 gives 2000,
  // n = 3 gives 4000, up to MAX_RETRY_PAUSE_MS. The shift is held at 15, so a long row of failures
  // cannot overflow it. startGame() sets the counter back to 0 once a controller exists.
  const int n = _resourceRetries++;
  std::int64_t pause = n == 0 ? 0 : std::min<std::int64_t>(MAX_RETRY_PAUSE_MS, 1000LL << std::min(n - 1, 15));
  core::Tracer::add("VornMobileApp: " + why + "; the resources stage runs again in " + std::to_string(pause) + " ms");
  removeRetryScreen();
  // With no pause there is nothing to count down, so no retry screen is made. Even then the stage
  // is started from the loop's timer and not from here, inside the failure callback.
  if (pause > 0) {
    _retryScreen = std::make_shared<RetryScreen>(screenTextKey, pause);
    _mainContainer->addChild(_retryScreen);
  }
  // At most one retry is pending; a newer request replaces the older one.
  if (_retryTimer) platform::Loop::current().cancelTimer(_retryTimer);
  _retryTimer = platform::Loop::current().scheduleTimer(pause, _weak.bind([](VornMobileApp* app) {
    // Holds the app for the length of the call. The timer id is cleared before the stage starts,
    // so that neither a new retry nor the destructor cancels a timer that has already fired.
    auto keep = app->self();
    app->_retryTimer = 0;
    // If the app has moved to another stage in the meantime, such as sign-in, the retry is
    // dropped.
    if (app->_appState == AppState::Resources || app->_appState == AppState::GameStart) app->preloadResources();
  }));
  // A failed game start arrives here as GameStart; from now on the app counts as being in the
  // resources stage again.
  _appState = AppState::Resources;
}

// --- Stage C -----------------------------------------------------------

void VornMobileApp::preloadGUI() {
  _appState = AppState::Interface;
  // This runs inside the update's completion, while the resources sequence has not yet reported
  // its own end. Dropping both groups keeps a later report of that sequence from starting a retry
  // beside the interface stage.
  _updListeners.reset();
  _resourcesListeners.reset();
  removeUpdateDisplay();
  platform::DebugConsole::write("VornMobileApp.preloadGUI(event)");

  _preloadCommand = std::make_shared<platform::SequenceCommand>();
  // The module is loaded only if its class is not defined yet, so a second pass, after a change of
  // account for instance, goes straight to the interface preload.
  if (!platform::ClassSpace::instance().isDefined(WRAPPER_CLASSNAME))
    _preloadCommand->add(orMissing(createGameModuleCommand(), "createGameModuleCommand"));
  auto preloadGui = orMissing(createPreloadGuiCommand(), "createPreloadGuiCommand");
  _preloadCommand->add(preloadGui);

  ProgressBarSettings bar;
  bar.pictures = ProgressBarSettings::Pictures::RandomOne;
  bar.texts = {l10n("preload_progressbar_text_0")};
  _preloadGuiProgressBar = createProgressBar(bar);
  if (_preloadGuiProgressBar) {
    _mainContainer->addChild(_preloadGuiProgressBar);
    // The bar follows the preload step alone. The cast gives null for a command that reports no
    // progress, such as MissingCommand, and the bar then has no source.
    setProgressSource(_preloadGuiProgressBar, std::dynamic_pointer_cast<core::ProgressSource>(preloadGui));
  }

  _preloadListeners.listen(*_preloadCommand, CommandEvent::COMPLETE, [this](Event&) {
    platform::DebugConsole::write("VornMobileApp.preloadCommand_completeHandler(event)");
    preloadCommandEnded();
  });
  _preloadListeners.listen<CommandEvent>(*_preloadCommand, CommandEvent::FAIL, [this](CommandEvent& e) {
    // A failure here does not stop the start: it is logged and leads to startGame() just as
    // completion does. If the game module is what failed, the controller cannot be created and
    // startGame() arranges the retry.
    core::Tracer::add(std::string(STAGE_C_FAILED_TEXT) + e.toString() + "\n" + e.reason);
    preloadCommandEnded();
  });
  _preloadCommand->execute();
}

// Common end of stage C for success and failure. The listeners are dropped first, so the game is
// started once per pass.
void VornMobileApp::preloadCommandEnded() {
  _preloadListeners.reset();
  removeUpdateDisplay();
  removePreloadGuiProgressBar();
  clearPreloadedResources();
  StatManager::createEvent(StatAction::UPDATED);
  startGame();
}

// --- Game start --------------------------------------------------------

void VornMobileApp::startGame() {
  _appState = AppState::GameStart;
  core::Tracer::add("VornMobileApp.startGame()");
  dispatchEvent(Event(HIDE_SPLASH));
  bool created = false;
  try {
    // Both are required: a true result and a controller actually stored. A false result, an empty
    // member and an exception all take the retry path below.
    created = createMobileWrapper() && _mobileGameControllerWrapper;
  } catch (const std::exception& e) {
    core::Tracer::add("VornMobileApp.startGame: the game's controller was not created:", e.what());
  }
  if (!created) {
    // A controller stored before the failure is let go, so the key and activation handlers do not
    // call into a half-made game.
    _mobileGameControllerWrapper.reset();
    removeUpdateDisplay();
    removePreloadGuiProgressBar();
    retryResources("the game's controller is not available", "game_retry_text");
    return;
  }
  _resourceRetries = 0;
  // The game may ask for a change of account inside any call into it, and
  // that forgets the controller: every call holds its own reference.
  auto game = _mobileGameControllerWrapper;
  using W = gamemodule::IMobileGameControllerWrapper;
  // Cleared before attaching, so a game started again does not have its events handled twice.
  _gameListeners.reset();
  _gameListeners.listen(*game, W::USER_ADDED, [this](Event& e) { userAddedHandler(e); });
  _gameListeners.listen(*game, W::USER_ICONS_ADDED, [this](Event& e) { userIconsAddedHandler(e); });
  _gameListeners.listen(*game, W::EXIT, [this](Event&) { exitApplication(); });
  _gameListeners.listen(*game, W::STOP_BACKGROUND_LOADING, [this](Event&) { stopBackgroundLoading(); });
  _gameListeners.listen(*game, W::START_BACKGROUND_LOADING, [this](Event&) { startBackgroundLoading(); });
  // Set before start(): the game may call back during it, for example to change the account, and
  // setting the state afterwards would overwrite the one that call chose.
  _appState = AppState::InGame;
  // The current map: the one the bundle manager resolves names through.
  auto map = resources::URLRewriter::instance ? resources::URLRewriter::instance : _preloadContext->urlRewriter;
  game->start(_mainContainer, _authParams, map);
  StatManager::createEvent(StatAction::ENTER_GAME);
}

// --- Serving the game --------------------------------------------------

void VornMobileApp::userAddedHandler(const Event& e) {
  auto* data = dynamic_cast<const platform::DataEvent*>(&e);
  // Another kind of event gives an empty id: purchases are still set up, but no user is looked up
  // or registered.
  const std::string id = data ? idText(data->data) : std::string();
  try {
    // Purchases and user registration are independent; the base version throws, and the catch lets
    // the registration go on.
    initPurchases();
  } catch (const std::exception& e) {
    core::Tracer::add("VornMobileApp.userAddedHandler:", e.what());
  }
  if (!bridges::orvs::ORVSInitiator::inited() || id.empty()) return;
  using bridges::orvs::ORVSUsers;
  // A record that is not an object or has no user id gives a JSON null, which the callers check
  // before comparing. Without that check idText() would turn it into the text "null".
  auto idOf = [](const nlohmann::json& record) {
    return record.is_object() && record.contains("userId") ? record["userId"] : nlohmann::json();
  };

  std::optional<nlohmann::json> current = ORVSUsers::getCurrentUser();
  core::Tracer::add("currentUser:", current);
  // The common case: when the current user is already this one, it is authorised without asking
  // for the whole list.
  if (current) {
    nlohmann::json currentId = idOf(*current);
    if (!currentId.is_null() && idText(currentId) == id) {
      ORVSUsers::authorizationUser(id);
      return;
    }
  }
  std::optional<nlohmann::json> all = ORVSUsers::getAllUsers();
  core::Tracer::add("users", all);
  if (!all || !all->is_array()) {
    core::Tracer::add("VornMobileApp.userAddedHandler: the game service gave no user list; user not registered");
    return;
  }
  // The whole list first: a user standing after the tenth entry is known
  // and only authorised, and the tenth entry's user is not removed for it.
  const std::size_t n = all->size();
  for (const auto& entry : *all) {
    nlohmann::json userId = idOf(entry);
    if (!userId.is_null() && idText(userId) == id) {
      ORVSUsers::authorizationUser(id);
      return;
    }
  }
  // The service keeps ten slots: a new user beyond them takes the tenth
  // entry's slot.
  if (n >= 10) {
    // Index 9 is the tenth entry. Its id is passed on in the type it came in, not as text.
    nlohmann::json tenth = idOf((*all)[9]);
    if (!tenth.is_null())
      ORVSUsers::removeUser(tenth);
    else
      core::Tracer::add("VornMobileApp.userAddedHandler: the tenth user slot has no user id; nothing removed");
  }
  // Slots count from 1: three known users put the new one in slot 4, an empty list in slot 1, and
  // ten or more in slot 10.
  bridges::orvs::ResultData registered = ORVSUsers::registerNewUser(id, n >= 10 ? 10 : static_cast<int>(n) + 1);
  if (registered.status != bridges::orvs::ResultStatuses::OK)
    core::Tracer::add("VornMobileApp.userAddedHandler: registerNewUser:", registered.error);
  // Reached whatever status the registration gave; a failed one is only logged above.
  ORVSUsers::authorizationUser(id);
}

void VornMobileApp::userIconsAddedHandler(const Event& e) {
  auto* dyn = dynamic_cast<const platform::DynamicEvent*>(&e);
  if (!dyn) return;
  const nlohmann::json& bundles = dyn->get("bundles");
  if (!bundles.is_array()) return;
  // Entries that are not texts are skipped, the rest are handed on one by one.
  for (const auto& name : bundles)
    if (name.is_string()) addPreloadedResource(name.get<std::string>());
}

void VornMobileApp::startBackgroundLoading() {
  // One background update at a time: while the last one is unfinished no second is made, and just
  // the LEVEL_CHANGED notice goes out.
  if (!_backgroundLoadingCommand || _backgroundLoadingCommand->finished()) {
    // A stored level that is not a number makes level 0, not 0 + 1: the
    // missing value gives no number to add to.
    const auto stored = core::levelFromValue(_so->get(core::StoreKeys::LEVEL));
    // A stored level of 7 asks for 8, no stored level asks for 0. The second argument, 1, stands
    // where stage B passes _downloadStreemCount.
    _backgroundLoadingCommand = createTarUpdate(stored ? *stored + 1 : 0, 1);
    if (_backgroundLoadingCommand)
      _backgroundLoadingCommand->execute();
    else
      core::Tracer::add("VornMobileApp: no background update in this build");
  }
  if (auto* bus = eventBus()) bus->dispatchEvent(Event(LEVEL_CHANGED));
}

void VornMobileApp::stopBackgroundLoading() {
  // The stopped command is kept; the next start request looks at its finished() to decide whether
  // to make a new one.
  if (_backgroundLoadingCommand && !_backgroundLoadingCommand->finished()) _backgroundLoadingCommand->stop();
}

void VornMobileApp::clearAndLogin() {
  // Takes the running account apart and begins again at sign-in, from whatever stage the app is
  // in. A store that cannot be flushed does not stop this.
  for (const char* key : {core::StoreKeys::LEVEL, core::StoreKeys::PREV_GOOGLE_ACAUNT, core::StoreKeys::CONNECT_TYPE, core::StoreKeys::DOMAIN})
    _so->remove(key);
  _so->set(core::StoreKeys::CHANGE_ACCAUNTS, true);
  try {
    _so->flush();
  } catch (const std::exception& e) {
    core::Tracer::add("VornMobileApp.clearAndLogin: the store was not saved:", e.what());
  }
  // Together with removing the stored level this empties both places preloadResources() reads a
  // level from, so the next account starts at 0 unless its sign-in brings one.
  _authParams = nlohmann::json::object();

  // Whatever stage was under way belongs to the account that is leaving: its
  // reports must not start a game for the next one.
  if (_retryTimer) {
    platform::Loop::current().cancelTimer(_retryTimer);
    _retryTimer = 0;
  }
  removeRetryScreen();
  _resourcesListeners.reset();
  _updListeners.reset();
  _preloadListeners.reset();
  _preloadCommand.reset();
  // A sign-in still open is closed without its CONNECT being handled; login() then makes a new
  // view.
  if (_authView) {
    _authListeners.reset();
    _authView->destruct();
    _authView.reset();
  }
  removeUpdateDisplay();
  removePreloadGuiProgressBar();
  clearPreloadedResources();

  // Replacing the whole container takes away everything the old game or screens put into it,
  // without knowing what that was.
  if (_mainContainer->parent() == this) removeChild(_mainContainer);
  _mainContainer = newMainContainer();
  addChild(_mainContainer);

  forgetGameController();
  StatManager::createEvent(StatAction::CHANGE_ACCAUNT);
  // A test configuration never signs in, neither at the start nor here: the
  // next account's game follows straight from the resources stage.
  if (_preloadContext && _preloadContext->isTest())
    preloadResources();
  else
    login();
}

// Drops the app's reference and the game's listeners. A call into the game that is under way holds
// its own reference, so the controller lives until that call returns.
void VornMobileApp::forgetGameController() {
  _gameListeners.reset();
  _activateListeners.reset();
  _mobileGameControllerWrapper.reset();
}

void VornMobileApp::keyDownHandler(Event& e) {
  auto* key = dynamic_cast<platform::KeyboardEvent*>(&e);
  if (!key) return;
  // A local reference, because a key may make the game ask for a change of account, which clears
  // the member during the call.
  auto game = _mobileGameControllerWrapper;
  switch (key->keyCode) {
    case platform::KeyboardEvent::MENU:
      platform::DebugConsole::write("Menu key is pressed.");
      if (game) game->showSettings();
      break;
    case platform::KeyboardEvent::BACK:
      // The platform's own reaction to Back is suppressed in both cases: a running game decides
      // what Back means, and without one the app exits through exitApplication(), so that the EXIT
      // action is still recorded.
      e.preventDefault();
      if (game)
        game->back();
      else
        exitApplication();
      break;
    case platform::KeyboardEvent::SEARCH:
      platform::DebugConsole::write("Search key is pressed.");
      break;
    default:
      break;
  }
}

void VornMobileApp::deactivateHandler() {
  auto game = _mobileGameControllerWrapper;
  if (!game) return;
  // ACTIVATE is listened to only after a pause. Resetting first means two deactivations in a row
  // still lead to one restoreActivity().
  _activateListeners.reset();
  _activateListeners.listen(platform::Application::instance(), Event::ACTIVATE, [this](Event&) { activateHandler(); });
  game->pauseActivity();
}

void VornMobileApp::activateHandler() {
  // The listener serves one return to the foreground. If the controller was forgotten meanwhile,
  // there is nothing to restore.
  _activateListeners.reset();
  if (auto game = _mobileGameControllerWrapper) game->restoreActivity();
}

void VornMobileApp::uncaughtErrorHandler(Event& e) {
  e.preventDefault();
  // The stack report needs the on-screen panel; without it the error still
  // gets its line, never swallowed unseen.
  if (core::Tracer::inited())
    core::Tracer::addStack(e.toString());
  else
    core::Tracer::add("VornMobileApp.uncaughtErrorHandler", e.toString());
}

void VornMobileApp::exitApplication() {
  // Recorded before exit() is called, while the app is still running.
  StatManager::createEvent(StatAction::EXIT);
  platform::Application::instance().exit();
}

// --- Removal of the loading displays -----------------------------------

void VornMobileApp::removeUpdateDisplay() {
  // Callable at any time and more than once, since every part is checked for null. The bar is
  // taken off the screen and its source cleared before the reference goes, so a bar held elsewhere
  // no longer follows the old command.
  if (_updateProgressBar) {
    if (_updateProgressBar->parent()) _updateProgressBar->parent()->removeChild(_updateProgressBar);
    setProgressSource(_updateProgressBar, nullptr);
    _updateProgressBar.reset();
  }
  // The progress callback writes to the label below, so it is disconnected before the label is
  // released.
  _updListeners.reset();
  if (_movingFilesLabel) {
    if (_movingFilesLabel->parent()) _movingFilesLabel->parent()->removeChild(_movingFilesLabel);
    _movingFilesLabel.reset();
  }
  _updCommand.reset();
}

void VornMobileApp::removePreloadGuiProgressBar() {
  if (!_preloadGuiProgressBar) return;
  if (_preloadGuiProgressBar->parent()) _preloadGuiProgressBar->parent()->removeChild(_preloadGuiProgressBar);
  setProgressSource(_preloadGuiProgressBar, nullptr);
  _preloadGuiProgressBar.reset();
}

// --- Base versions of the platform's and the parts' pieces -------------

std::shared_ptr<core::IAuthView> VornMobileApp::createAuthView() {
  // login() catches this and shows the maintenance screen.
  throw std::logic_error(mustBeOverrided("createAuthView"));
}

// False sends startGame() to its retry path.
bool VornMobileApp::createMobileWrapper() { return false; }

void VornMobileApp::initPurchases() { throw std::logic_error("VornMobileApp.initPurchases must be overrided"); }

std::shared_ptr<platform::AsyncCommand> VornMobileApp::createRewriterCommand() {
  return std::make_shared<MissingCommand>(mustBeOverrided("createRewriterCommand"));
}

std::shared_ptr<platform::AsyncCommand> VornMobileApp::createLocaleCommand() {
  return std::make_shared<MissingCommand>(mustBeOverrided("createLocaleCommand"));
}

// Null becomes a failing step in stage B and just a log line when background loading is requested.
std::shared_ptr<core::ResourceUpdateCommand> VornMobileApp::createTarUpdate(int, unsigned) { return nullptr; }

std::shared_ptr<platform::AsyncCommand> VornMobileApp::createGameModuleCommand() {
  return std::make_shared<MissingCommand>(mustBeOverrided("createGameModuleCommand"));
}

std::shared_ptr<platform::AsyncCommand> VornMobileApp::createPreloadGuiCommand() {
  return std::make_shared<MissingCommand>(mustBeOverrided("createPreloadGuiCommand"));
}

std::shared_ptr<platform::DisplayObject> VornMobileApp::createProgressBar(const ProgressBarSettings&) { return nullptr; }

void VornMobileApp::setProgressSource(const std::shared_ptr<platform::DisplayObject>&,
                                      std::shared_ptr<core::ProgressSource>) {}

std::shared_ptr<platform::TextField> VornMobileApp::createMovingFilesLabel() {
  auto label = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(18, 0xFFFFFFFF, true, "center"));
  label->setX(0);
  label->setY(0);
  double width = 1024;
  if (auto* s = stage()) width = s->fullScreenWidth();
  // Screen pixels become design units: 2048 at scale 2 gives a width of 1024, the same as the
  // fallback used without a stage.
  if (toolkit::ScaleSettings::inited()) width /= toolkit::ScaleSettings::scale();
  label->setWidth(width);
  label->setHeight(100);
  label->setAutoSize("center");
  return label;
}

std::shared_ptr<platform::DisplayObject> VornMobileApp::createMaintanceScreen() {
  return std::make_shared<MaintanceScreen>();
}

void VornMobileApp::addPreloadedResource(const std::string& name) {
  core::Tracer::add("VornMobileApp: no interface preload in this build; bundle not kept:", name);
}

void VornMobileApp::clearPreloadedResources() {}

}  // namespace vorn::app
