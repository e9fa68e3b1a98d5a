#include <gtest/gtest.h>

#include "ControllerHarness.h"
#include "bridges/orvs/ORVSInitiator.h"
#include "commerce/stats/StatManager.h"
#include "platform/events/DataEvent.h"
#include "platform/events/DynamicEvent.h"
#include "platform/log/DebugConsole.h"
#include "platform/modules/ClassSpace.h"
#include "platform/store/LocalStore.h"
#include "resources/ResourceConfigAndroid.h"
#include "resources/URLRewriter.h"
#include "resources/tar/StreamTarParser.h"
#include "toolkit/controls/PreloaderProgressBar.h"
#include "app/RetryScreen.h"
#include "startup/BuildSettings.h"
#include "app/MaintanceScreen.h"
#include "startup/MarketConfig.h"
#include "gamemodule/LoadInternalSWFModule.h"
#include "gamemodule/PreloadGuiCommand.h"
#include "gamemodule/PreloadedResources.h"
#include "platform/bundles/BundleManager.h"
#include "platform/events/ProgressEvent.h"
#include "locale/Locale.h"

using namespace vorn;
using app::VornMobileApp;
using AppState = VornMobileApp::AppState;
using test::FakeAuthView;

namespace {

class VornMobileAppTest : public test::ControllerHarness {
 protected:
  // A test configuration: straight from stage A into stage B.
  void startInTestMode() {
    // Both files must be in place before startEntry(), which reads them on its way through stage
    // A. The true marks a test configuration, which skips sign-in; with false the launcher stops
    // at a sign-in view.
    packageFontModule();
    packageConfig(true);
    startEntry();
  }
  // Defines the game's controller class as a loaded game module would.
  void defineGame() {
    // With the class defined beforehand, stage C finds it and leaves out the module load. The
    // factory captures the fixture, so it may run only while the fixture lives; it keeps each game
    // it builds in games for the tests to look at.
    platform::ClassSpace::instance().define(VornMobileApp::WRAPPER_CLASSNAME, [this] {
      auto g = std::make_shared<test::FakeGame>();
      games.push_back(g);
      return g;
    });
  }
  // Drops the return value; tests that check it call Application::keyDown themselves.
  void keyDown(std::uint32_t code) { platform::Application::instance().keyDown(code); }
};

}  // namespace

TEST_F(VornMobileAppTest, TestConfigurationRunsStageAThenStageBAndStartsTheGameWithoutSignIn) {
  packageFontModule();
  packageConfig(true);
  // The configuration may be read only once the font module is in.
  bool fontBeforeConfig = false;
  // The sink sees a console line at the moment it is written, so the font is looked up just as the
  // configuration's handler begins. Looked up after the run, it would be there whichever of the
  // two came first.
  auto sink = platform::DebugConsole::addSink([&](std::string_view line) {
    if (line == "LoadAndParseConfigCommand.loadCompleteHandler(event)")
      fontBeforeConfig = platform::ClassSpace::instance().isDefined("test.font.StandIn");
  });
  startEntry();
  platform::DebugConsole::removeSink(sink);

  ASSERT_TRUE(entry->controller());
  EXPECT_TRUE(fontBeforeConfig);
  EXPECT_EQ(app().preloadContext()->version, "v7");
  // The version file is the one thing fetched in this run. Only the address up to the question
  // mark is compared.
  ASSERT_EQ(http.requests().size(), 1u);
  EXPECT_TRUE(http.urls()[0].starts_with("https://w1.vornzone.example/vorn/version.xml?"));
  EXPECT_TRUE(authViews.empty());

  // No player's level is known in this run, so the update is the one for level 1, and the game
  // module comes before the interface preload.
  const test::StepLog expected = {"rewriter", "locale", "update:1/1", "gameModule", "preloadGui"};
  EXPECT_EQ(steps, expected);
  ASSERT_TRUE(lastGame());
  EXPECT_EQ(app().appState(), AppState::InGame);
  EXPECT_EQ(lastGame()->calls, std::vector<std::string>{"start"});
  // Nobody signed in, so the game gets null in place of a sign-in result.
  EXPECT_TRUE(lastGame()->authParams.is_null());
  EXPECT_EQ(lastGame()->container, app().mainContainer());
  EXPECT_FALSE(entry->splash()->visible());
  // The splash is hidden but not removed: it keeps index 0, ahead of the controller.
  EXPECT_EQ(entry->getChildIndex(entry->splash().get()), 0);
  EXPECT_EQ(entry->getChildIndex(entry->controller().get()), 1);

  // Statistics mark the way, in order.
  int last = -1;
  // last begins at -1 so that the first action may stand at index 0; each later action must stand
  // strictly after the one before it.
  for (const char* action : {"action=start", "action=serverConfigLoaded", "action=versionLoaded", "action=updated",
                             "action=enterGame"}) {
    int at = firstLine(action);
    EXPECT_GT(at, last) << action;
    last = at;
  }
  EXPECT_FALSE(logged("action=login"));
  int a = firstLine("startup"), b = firstLine("VornMobileApp.initApp()"), c = firstLine("VornMobileApp.loadConfig()"),
      d = firstLine("VornMobileApp.preloadResources()"), e = firstLine("VornMobileApp.preloadGUI(event)"),
      f = firstLine("VornMobileApp.startGame()");
  // Only a has to be checked against a negative index, because the chain of strict comparisons
  // carries that lower bound on to the others.
  EXPECT_TRUE(a >= 0 && a < b && b < c && c < d && d < e && e < f) << a << " " << b << " " << c << " " << d << " "
                                                                     << e << " " << f;
}

TEST_F(VornMobileAppTest, WithoutTheFontModuleTheMaintenanceScreenStaysAndNoSignInIsShown) {
  // The configuration is there, so the missing font module alone stops the run.
  packageConfig(false);
  startEntry();
  // Lets time pass, to show that no later step or timer moves the launcher off the maintenance
  // screen.
  settle(200);
  EXPECT_EQ(app().appState(), AppState::Maintenance);
  EXPECT_TRUE(mainContainerHolds(typeid(app::MaintanceScreen)));
  EXPECT_FALSE(entry->splash()->visible());
  EXPECT_TRUE(authViews.empty());
  EXPECT_TRUE(steps.empty());
  // The failed font load ends stage A at once: the configuration is not read and the version is
  // not requested.
  EXPECT_TRUE(logged("LoadSWFCommand.loadingErrorHandler"));
  EXPECT_FALSE(logged("LoadAndParseConfigCommand.loadCompleteHandler(event)"));
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(VornMobileAppTest, WithoutASignInViewTheFailureIsLoggedAndTheLauncherRestsOnTheMaintenanceScreen) {
  // Stage A has all it needs here; the run breaks off only when the sign-in view is to be created.
  settings.authViewAvailable = false;
  packageFontModule();
  packageConfig(false);
  startEntry();
  EXPECT_TRUE(logged("Method VornMobileApp.createAuthView must be overrided"));
  EXPECT_EQ(app().appState(), AppState::Maintenance);
  EXPECT_TRUE(mainContainerHolds(typeid(app::MaintanceScreen)));
  // Stage B waits for a sign-in result, and without a view none can come.
  EXPECT_TRUE(steps.empty());
  // Back still ends the application.
  keyDown(platform::KeyboardEvent::BACK);
  EXPECT_EQ(exits, 1);
}

TEST_F(VornMobileAppTest, StageACompletesWhateverTheServerAndConfigurationDo) {
  struct Case {
    const char* name;
    bool config;
    std::optional<platform::testing::ScriptedHttpTransport::Answer> version;
  };
  using Answer = platform::testing::ScriptedHttpTransport::Answer;
  // The version load fails in three ways: with no configuration at all, with a refused connection,
  // and with an answer that arrives but is empty.
  const Case cases[] = {
      {"no configuration", false, std::nullopt},
      {"server refuses", true, Answer::ioError("Connection refused")},
      {"empty version", true, Answer::ok("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with empty records and an empty log; otherwise the count of one sign-in
    // view and the search for the error line would also see the case before.
    restartApplication();
    packageFontModule();
    if (c.config)
      packageConfig(false);
    else
      std::filesystem::remove(dir / "app/mobile-config.xml");
    // Scripted before startEntry(), since the version is requested during the start.
    if (c.version) http.onPrefix("https://w1.vornzone.example/vorn/version.xml?", *c.version);
    startEntry();
    settle(200);
    // Each failure ends in the same handler, and the version falls back to v0. The run then goes
    // on to sign-in instead of the maintenance screen.
    EXPECT_EQ(app().preloadContext()->version, "v0");
    EXPECT_EQ(app().appState(), AppState::SignIn);
    EXPECT_EQ(authViews.size(), 1u);
    EXPECT_TRUE(logged("LoadVersionCommand.loadingErrorHandler:"));
  }
}

TEST_F(VornMobileAppTest, SignInResultLeadsToStageBForTheLevelAfterThePlayers) {
  struct Case {
    const char* name;
    nlohmann::json authLevel;  // null: no level in the result
    nlohmann::json stored;     // null: no stored level
    int updateLevel;
  };
  // A usable level in the result goes before the stored one: 7 wins over 3 and the update is for
  // 8. The text "seven" is no number, so the stored 4 counts and gives 5. With neither, the
  // player's level is 0 and the update is for 1.
  const Case cases[] = {
      {"result level", 7, 3, 8},
      {"result level as text", "7", nullptr, 8},
      {"stored level", nullptr, 4, 5},
      {"result level not a number", "seven", 4, 5},
      {"nothing", nullptr, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restartApplication();
    // Set or removed in every pass, so that a level left by the case before cannot decide this
    // one.
    if (c.stored.is_null())
      store()->remove("level");
    else
      store()->set("level", c.stored);
    packageFontModule();
    packageConfig(false);
    defineGame();
    startEntry();
    ASSERT_EQ(authViews.size(), 1u);
    auto view = authViews[0];
    // The controller asks the view to log in without any input, and stage B does not begin until
    // the view reports a result.
    EXPECT_EQ(view->logins, 1);
    EXPECT_TRUE(steps.empty());

    nlohmann::json result = {{"auser", "u-1"}, {"asess", "secret-session"}, {"shard", "w2"}};
    // For a null authLevel the key is left out of the result altogether.
    if (!c.authLevel.is_null()) result["level"] = c.authLevel;
    // connect() stands for a finished sign-in; settle() then lets the stages that follow from it
    // run before anything is checked.
    view->connect(result);
    settle();
    EXPECT_EQ(view->destructs, 1);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]->level, c.updateLevel);
    // The context and the statistics hold the player's own level, one below the level being
    // loaded: for an update to 8 both are 7.
    EXPECT_EQ(app().preloadContext()->level, c.updateLevel - 1);
    EXPECT_EQ(commerce::StatManager::level(), c.updateLevel - 1);
    EXPECT_TRUE(logged("VornMobileApp.authView_connectHandler(event)"));
    EXPECT_TRUE(logged("action=login"));
    ASSERT_TRUE(lastGame());
    // The game gets the whole result, session included, with nothing added or taken out.
    EXPECT_EQ(lastGame()->authParams, result);
    // The result's credentials never reach the log.
    EXPECT_FALSE(logged("secret-session"));
  }
}

TEST_F(VornMobileAppTest, DeviceKeysBeforeAndDuringTheGame) {
  packageFontModule();
  // Not a test configuration, so the run rests at sign-in and the first half of the test has no
  // game.
  packageConfig(false);
  startEntry();
  // Menu and Search before the game: console lines only.
  EXPECT_TRUE(platform::Application::instance().keyDown(platform::KeyboardEvent::MENU));
  EXPECT_TRUE(platform::Application::instance().keyDown(platform::KeyboardEvent::SEARCH));
  EXPECT_TRUE(logged("Menu key is pressed."));
  EXPECT_TRUE(logged("Search key is pressed."));
  EXPECT_EQ(exits, 0);
  // Back with no game: the controller ends the application itself.
  EXPECT_FALSE(platform::Application::instance().keyDown(platform::KeyboardEvent::BACK));
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(logged("action=exit"));

  restartApplication();
  startInTestMode();
  auto game = lastGame();
  ASSERT_TRUE(game);
  // With a game running Back still returns false, but now the key goes to the game's back() and
  // the application does not end.
  EXPECT_FALSE(platform::Application::instance().keyDown(platform::KeyboardEvent::BACK));
  keyDown(platform::KeyboardEvent::MENU);
  keyDown(platform::KeyboardEvent::SEARCH);
  // 65 is none of the device keys handled here, so it adds nothing to the game's calls: Back gave
  // "back", Menu gave "showSettings", and Search gave no call.
  keyDown(65);
  EXPECT_EQ(game->calls, (std::vector<std::string>{"start", "back", "showSettings"}));
  EXPECT_EQ(exits, 0);
  EXPECT_FALSE(logged("action=exit"));

  // The game asks to leave.
  game->dispatchEvent(platform::Event("exit"));
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(logged("action=exit"));
}

TEST_F(VornMobileAppTest, StatisticsCategoryIsFirstOnTheFirstStartAndComebackAfterwards) {
  startInTestMode();
  EXPECT_TRUE(logged("categoty:first, action=start"));
  EXPECT_FALSE(logged("categoty:comeback"));
  // The category rests on something that survives a restart, while the log does not; that is why
  // "first" can be ruled out for the second run below.
  restartApplication();
  startInTestMode();
  EXPECT_TRUE(logged("categoty:comeback, action=start"));
  EXPECT_TRUE(logged("categoty:comeback, action=enterGame"));
  EXPECT_FALSE(logged("categoty:first"));
}

TEST_F(VornMobileAppTest, PauseAndResumeReachOnlyARunningGame) {
  packageFontModule();
  packageConfig(false);
  startEntry();
  auto& device = platform::Application::instance();
  // Without a game both calls must pass without effect, and they must not bring a game into being
  // either.
  device.deactivate();
  device.activate();
  EXPECT_TRUE(games.empty());

  restartApplication();
  startInTestMode();
  auto game = lastGame();
  ASSERT_TRUE(game);
  device.deactivate();
  device.activate();
  device.activate();
  device.deactivate();
  // Four device calls make three calls into the game: the second activate() in a row finds the
  // game already resumed and is not passed on.
  EXPECT_EQ(game->calls, (std::vector<std::string>{"start", "pauseActivity", "restoreActivity", "pauseActivity"}));
  EXPECT_TRUE(device.keepAwake());
}

TEST_F(VornMobileAppTest, ClearAndLoginForgetsTheAccountAndSignsInAgainWithAFreshGame) {
  packageFontModule();
  packageConfig(false);
  // The class is known from the beginning, so neither pass through stage C needs to load the
  // module.
  defineGame();
  startEntry();
  ASSERT_EQ(authViews.size(), 1u);
  authViews[0]->connect({{"level", 3}});
  settle();
  auto first = lastGame();
  ASSERT_TRUE(first);
  auto firstContainer = app().mainContainer();
  // Five keys with the same value show which ones the change of account removes: four go, and
  // "version" must stay as it was.
  for (const char* key : {"level", "prevGoogleAcaunt", "connectType", "domain", "version"}) store()->set(key, "x");
  store()->flush();

  // The request arrives as an event on the stage, so its sender needs no reference to the
  // controller.
  stage->dispatchEvent(platform::Event("clearAndLogin"));
  for (const char* key : {"level", "prevGoogleAcaunt", "connectType", "domain"}) EXPECT_FALSE(store()->has(key)) << key;
  EXPECT_EQ(store()->get("changeAccaunts"), true);
  EXPECT_EQ(store()->get("version"), "x");
  // Persisted: a new start reads the same.
  platform::LocalStore::closeAll();
  EXPECT_FALSE(store()->has("level"));
  EXPECT_EQ(store()->get("changeAccaunts"), true);

  EXPECT_TRUE(logged("action=changeAccaunt"));
  // The main container is replaced, not emptied. The old one is taken out of the controller, and
  // whatever the first game put into it leaves the screen with it.
  EXPECT_NE(app().mainContainer(), firstContainer);
  EXPECT_EQ(firstContainer->parent(), nullptr);
  EXPECT_EQ(app().mainContainer()->parent(), &app());
  // The old sign-in result is dropped for an empty object, so the next game cannot be handed the
  // previous account's data.
  EXPECT_EQ(app().authParams(), nlohmann::json::object());
  EXPECT_EQ(app().appState(), AppState::SignIn);
  ASSERT_EQ(authViews.size(), 2u);
  EXPECT_EQ(authViews[1]->logins, 1);
  EXPECT_EQ(authViews[1]->parent(), app().mainContainer().get());

  // The first game hears nothing more from the launcher.
  auto firstCalls = first->calls;
  // Both ways between the launcher and the old game are tried: a key towards the game and an event
  // from it.
  platform::Application::instance().keyDown(platform::KeyboardEvent::BACK);
  first->dispatchEvent(platform::Event("exit"));
  EXPECT_EQ(first->calls, firstCalls);
  EXPECT_EQ(exits, 1);  // Back with no game running exits; the old game's "exit" is not heard
  // Set back because the Back key above was counted.
  exits = 0;

  authViews[1]->connect({{"level", 5}});
  settle();
  ASSERT_EQ(games.size(), 2u);
  EXPECT_NE(lastGame(), first);
  EXPECT_EQ(lastGame()->calls, std::vector<std::string>{"start"});
  // The new result's level 5 gives an update for 6, with nothing left of the first account's 3.
  EXPECT_EQ(updates.back()->level, 6);
  // The module's class was known: the second pass did not load it again.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "gameModule"), 0);
}

TEST_F(VornMobileAppTest, InATestConfigurationAChangeOfAccountGoesStraightToStageBAndAFreshGame) {
  startInTestMode();
  auto first = lastGame();
  ASSERT_TRUE(first);
  // Gives the change of account a level to remove; the update after it is for level 1 again.
  store()->set("level", 6);
  stage->dispatchEvent(platform::Event("clearAndLogin"));
  settle();
  // No sign-in, as at the start; the stored level went with the account.
  EXPECT_TRUE(authViews.empty());
  EXPECT_FALSE(store()->has("level"));
  EXPECT_EQ(store()->get("changeAccaunts"), true);
  // The second game is a new object started once in the new container; the first one is not
  // started again.
  ASSERT_EQ(games.size(), 2u);
  EXPECT_NE(lastGame(), first);
  EXPECT_EQ(lastGame()->calls, std::vector<std::string>{"start"});
  EXPECT_EQ(lastGame()->container, app().mainContainer());
  EXPECT_EQ(app().appState(), AppState::InGame);
  EXPECT_EQ(updates.back()->level, 1);
  // One module load in the run: the second stage C found the class.
  const test::StepLog expected = {"rewriter", "locale", "update:1/1", "gameModule", "preloadGui",
                                  "rewriter", "locale", "update:1/1", "preloadGui"};
  EXPECT_EQ(steps, expected);
  // One enterGame for each of the two games: the second pass is counted as an entry of its own.
  EXPECT_EQ(countLogged("action=enterGame"), 2);
}

TEST_F(VornMobileAppTest, UncaughtErrorsAreLoggedAndTheDefaultReportIsCancelled) {
  startInTestMode();
  // The throw leaves a callback of the loop, outside any call made by the controller, and drain()
  // must still return normally.
  loop.post([] { throw std::runtime_error("boom in a callback"); });
  loop.drain();
  EXPECT_TRUE(logged("boom in a callback"));
  // This text belongs to the default report, so its absence shows the cancelling, while the line
  // above shows that the error was still written down.
  EXPECT_FALSE(logged("Uncaught error:"));
  EXPECT_EQ(app().appState(), AppState::InGame);
  EXPECT_EQ(exits, 0);
}

TEST_F(VornMobileAppTest, BackgroundLoadingRunsOneUpdateAtATimeForTheStoredLevel) {
  startInTestMode();
  auto game = lastGame();
  ASSERT_TRUE(game);
  // Switched off only after the start: stage B's own update could complete, while the background
  // update stays running until it is stopped.
  settings.updatesComplete = false;
  store()->set("level", 5);
  int levelChanged = 0;
  auto handle = stage->listen("levelChanged", [&](platform::Event&) { ++levelChanged; });

  // Stage B has already left an update in the list, so the test counts from here.
  const std::size_t before = updates.size();
  game->dispatchEvent(platform::Event("startBackgroundLoading"));
  game->dispatchEvent(platform::Event("startBackgroundLoading"));
  // The second request finds the first update still running and starts no other.
  ASSERT_EQ(updates.size(), before + 1);
  auto background = updates.back();
  // The stored level is 5, and the update is for the one after it, as at the start.
  EXPECT_EQ(background->level, 6);
  EXPECT_EQ(background->streams, 1u);
  EXPECT_EQ(background->state(), platform::AsyncCommand::State::Running);
  // Each request announces the level, including the one that started no update.
  EXPECT_EQ(levelChanged, 2);

  game->dispatchEvent(platform::Event("stopBackroundLoading"));
  EXPECT_TRUE(background->stopped);
  // Finished: the next request starts a new one. Without a stored level the
  // sum has no number in it, so the update is for level 0.
  store()->remove("level");
  game->dispatchEvent(platform::Event("startBackgroundLoading"));
  ASSERT_EQ(updates.size(), before + 2);
  EXPECT_EQ(updates.back()->level, 0);
}

namespace {
// The service's slot calls of one registration, reads left out.
std::vector<std::string> slotChanges(const test::NativeScript& service) {
  // The order of the calls is kept, because a removal has to come before the registration that
  // takes its slot.
  std::vector<std::string> out;
  for (const auto& t : service.texts())
    if (t.starts_with("ORVSUser_") && !t.starts_with("ORVSUser_get")) out.push_back(t);
  return out;
}
}  // namespace

TEST_F(VornMobileAppTest, TheGamesUserIsRegisteredInTheServicesSlots) {
  struct Case {
    const char* name;
    nlohmann::json current;  // the service's answer: JSON text, or null for none
    int listed;              // users 1..listed in the list
    std::string id;
    std::vector<std::string> calls;
  };
  // A new user gets the slot after the listed ones: three listed give slot 4, none give slot 1.
  // Ten is the last slot, so with twelve listed the user in slot 10 is removed first and the new
  // one takes 10. A user who is current or found in the list is only authorized.
  const Case cases[] = {
      {"current user", R"({"userId":42})", 0, "42", {R"(ORVSUser_authorizationUser(["42"]))"}},
      {"found first of twelve", nullptr, 12, "1", {R"(ORVSUser_authorizationUser(["1"]))"}},
      {"found sixth of twelve", nullptr, 12, "6", {R"(ORVSUser_authorizationUser(["6"]))"}},
      // After the tenth entry: known, so the tenth entry's user stays.
      {"found twelfth of twelve", nullptr, 12, "12", {R"(ORVSUser_authorizationUser(["12"]))"}},
      {"new with three", nullptr, 3, "77",
       {R"(ORVSUser_registerNewUser(["77",4]))", R"(ORVSUser_authorizationUser(["77"]))"}},
      {"new with twelve", nullptr, 12, "77",
       {"ORVSUser_removeUser([10])", R"(ORVSUser_registerNewUser(["77",10]))", R"(ORVSUser_authorizationUser(["77"]))"}},
      {"other current user", R"({"userId":5})", 3, "2", {R"(ORVSUser_authorizationUser(["2"]))"}},
      {"current user not JSON", "{userId", 3, "3", {R"(ORVSUser_authorizationUser(["3"]))"}},
      // Beyond 2^53 a double no longer holds the id: compared as digits.
      {"current user, long id", R"({"userId":123456789012345678})", 0, "123456789012345678",
       {R"(ORVSUser_authorizationUser(["123456789012345678"]))"}},
      {"other current user, long id", R"({"userId":123456789012345679})", 0, "123456789012345678",
       {R"(ORVSUser_registerNewUser(["123456789012345678",1]))",
        R"(ORVSUser_authorizationUser(["123456789012345678"]))"}},
  };
  // The two long ids differ by one in the last digit, yet as doubles both become
  // 123456789012345680. Compared as numbers they would be taken for the same user, and the
  // registration in the last case would not happen.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restartApplication();
    gameService.answer("ORVS_isSupported", true);
    gameService.answer("ORVSUser_getCurrentUser", c.current);
    nlohmann::json all = nlohmann::json::array();
    for (int i = 1; i <= c.listed; ++i) all.push_back({{"userId", i}});
    // The list is passed as JSON text, like the current user; with listed at 0 it is an empty
    // array, not a missing answer.
    gameService.answer("ORVSUser_getAllUsers", all.dump());
    gameService.answer("ORVSUser_registerNewUser", "OK");
    startInTestMode();
    ASSERT_TRUE(bridges::orvs::ORVSInitiator::inited());
    // Drops the calls made during the start, so that only those caused by userAdded are compared.
    gameService.clearCalls();
    lastGame()->dispatchEvent(platform::DataEvent("userAdded", c.id));
    EXPECT_EQ(slotChanges(gameService), c.calls);
    // Text that does not parse is logged as it came and counts as no current user; the search goes
    // on in the list, where 3 is found.
    if (c.current == "{userId") {
      EXPECT_TRUE(logged("ERROR parsing JSON from current user! [{userId]"));
    }
  }

  // Without the bridge nothing is asked.
  restartApplication();
  // A null answer leaves the bridge down, and the event then causes no call at all, not even a
  // read.
  gameService.answer("ORVS_isSupported", nullptr);
  startInTestMode();
  gameService.clearCalls();
  lastGame()->dispatchEvent(platform::DataEvent("userAdded", "5"));
  EXPECT_TRUE(gameService.calls().empty()) << ::testing::PrintToString(gameService.texts());

  // A service without a user list: logged, nothing registered.
  restartApplication();
  gameService.answer("ORVS_isSupported", true);
  gameService.answer("ORVSUser_getAllUsers", nullptr);
  startInTestMode();
  lastGame()->dispatchEvent(platform::DataEvent("userAdded", "5"));
  EXPECT_TRUE(slotChanges(gameService).empty());
  EXPECT_TRUE(logged("the game service gave no user list"));
}

TEST_F(VornMobileAppTest, IconBundlesOfTheGameGoToThePreload) {
  startInTestMode();
  lastGame()->dispatchEvent(
      platform::DynamicEvent("userIconsAdded", {{"bundles", nlohmann::json::array({"icons/a.swf", 3, "icons/b.swf"})}}));
  // The 3 is no string and is passed over without spoiling the rest; the bundles keep their order.
  EXPECT_EQ(preloaded, (std::vector<std::string>{"icons/a.swf", "icons/b.swf"}));
}

TEST_F(VornMobileAppTest, AGameThatCannotStartSendsTheLauncherBackToStageBWithGrowingPauses) {
  // The module loads but leaves the controller class undefined, so stage C has no game to create
  // and the launcher returns to stage B.
  settings.gameModuleDefinesClass = false;
  startInTestMode();
  // First pass, then an immediate second one.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "rewriter"), 2);
  EXPECT_TRUE(games.empty());
  EXPECT_EQ(app().appState(), AppState::Resources);
  // startEntry() let 50 ms pass; the second pause is 1000 ms.
  loop.advance(900);
  // 50 and 900 make 950 ms, still short of the 1000; the 100 ms that follow take the clock past
  // it.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "rewriter"), 2);
  loop.advance(100);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "rewriter"), 3);
  // The pauses double: after 1000 comes 2000, and then the 4000 waited for at the end of the test.
  loop.advance(2000);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "rewriter"), 4);
  EXPECT_TRUE(logged("the game's controller is not available; the resources stage runs again in 2000 ms"));

  // The module arrives: the next pass starts the game and the pauses start over.
  settings.gameModuleDefinesClass = true;
  loop.advance(4000);
  ASSERT_TRUE(lastGame());
  EXPECT_EQ(app().appState(), AppState::InGame);
}

TEST_F(VornMobileAppTest, WhileARetryWaitsThePlayerSeesACountdownThatGoesWithTheNextAttempt) {
  // Stays set until it is reset, so every attempt at stage B fails in between.
  settings.rewriterFails = "rewriterMobile.js could not be downloaded";
  startInTestMode();
  // The first retry is immediate; the second waits 1 s, the third 2 s.
  auto retryScreen = [&]() -> std::shared_ptr<app::RetryScreen> {
    // Searched for afresh on each call, because the screen is in the container only while a retry
    // waits.
    for (const auto& c : app().mainContainer()->children())
      if (auto r = std::dynamic_pointer_cast<app::RetryScreen>(c)) return r;
    return nullptr;
  };
  loop.advance(1000);
  auto screen = retryScreen();
  ASSERT_TRUE(screen);
  // The retry due at 1000 ms has failed and the clock stands at 1050, so 1950 of the next 2000 ms
  // are left and read as 2.
  EXPECT_EQ(screen->label()->text(), "НЕТ СВЯЗИ С СЕРВЕРОМ. ПОВТОРИМ ЧЕРЕЗ 2 С");
  loop.advance(1000);
  // 950 ms are left and read as 1: the same screen is updated, not replaced.
  EXPECT_EQ(screen->label()->text(), "НЕТ СВЯЗИ С СЕРВЕРОМ. ПОВТОРИМ ЧЕРЕЗ 1 С");
  // The map arrives on the next attempt: the countdown goes, the game starts.
  settings.rewriterFails.reset();
  loop.advance(1000);
  // The test still holds the screen, so its missing parent shows that it was taken out of the
  // container.
  EXPECT_EQ(screen->parent(), nullptr);
  EXPECT_EQ(retryScreen(), nullptr);
  ASSERT_TRUE(lastGame());
}

TEST_F(VornMobileAppTest, StageBFailuresOfTheMapAreRetriedAndAFailedStringFileIsPassedOver) {
  settings.localeFails = "locale.js did not parse";
  startInTestMode();
  // The strings are not needed to go on: their failure is logged and the same pass continues to
  // the game.
  EXPECT_TRUE(logged("The string file failed, going on without it:"));
  ASSERT_TRUE(lastGame());

  restartApplication();
  // Taken back so that in the second run the map is the only thing that fails.
  settings.localeFails.reset();
  settings.rewriterFails = "rewriterMobile.js could not be downloaded";
  startInTestMode();
  EXPECT_TRUE(logged("VornMobileApp.preloadResources: the resources stage failed:"));
  EXPECT_TRUE(games.empty());
  // Without the map the stage stops before the update, since the rewriter is its first step.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "update:1/1"), 0);
  settings.rewriterFails.reset();
  // The immediate retry has failed as well by now, so the one after 1000 ms is the first to find
  // the map.
  loop.advance(1000);
  ASSERT_TRUE(lastGame());
}

TEST_F(VornMobileAppTest, MovingFilesLabelFollowsTheUpdate) {
  // Holds the update open until finish() is called, so the label can be read while stage B is
  // under way.
  settings.updatesComplete = false;
  startInTestMode();
  ASSERT_EQ(updates.size(), 1u);
  std::shared_ptr<platform::TextField> label;
  // The controller offers no access to the label here, so it is picked out of the container by its
  // type.
  for (const auto& c : app().mainContainer()->children())
    if (auto tf = std::dynamic_pointer_cast<platform::TextField>(c)) label = tf;
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "Проверяем обновления");
  updates[0]->moveFiles(12, 40);
  // The two numbers of moveFiles() appear in the order given, files moved and then the total.
  EXPECT_EQ(label->text(), "Перемещение файлов на SD карту: 12 / 40");
  updates[0]->finish();
  settle();
  // The label leaves the screen with the end of the update, before the game has the container to
  // itself.
  EXPECT_EQ(label->parent(), nullptr);
  ASSERT_TRUE(lastGame());
}

TEST_F(VornMobileAppTest, TheUpdateShowsTheLoadingScreenFollowingItsProgressUntilItCompletes) {
  settings.updatesComplete = false;
  startInTestMode();
  ASSERT_EQ(updates.size(), 1u);
  std::shared_ptr<vorn::toolkit::PreloaderProgressBar> bar;
  for (const auto& c : app().mainContainer()->children())
    if (auto b = std::dynamic_pointer_cast<vorn::toolkit::PreloaderProgressBar>(c)) bar = b;
  ASSERT_TRUE(bar);
  // The cast yields the address of the update's ProgressSource part, which is what the bar holds;
  // both sides can then be compared as the same type.
  EXPECT_EQ(bar->progressDispatcher().get(), static_cast<core::ProgressSource*>(updates[0].get()));
  // On the screen before it got its source: it shows the update's 0, not
  // the idle animation's opening 0.2.
  ASSERT_TRUE(bar->indicator());
  EXPECT_EQ(bar->indicator()->progress(), 0);
  // Nine pictures and fifteen hints: both rotate on their timers.
  EXPECT_TRUE(bar->hasImageTimer());
  EXPECT_TRUE(bar->hasTextTimer());
  updates[0]->finish();
  settle();
  EXPECT_EQ(bar->parent(), nullptr);
  // The bar also lets go of its source, so it neither follows nor keeps alive an update that has
  // finished.
  EXPECT_EQ(bar->progressDispatcher(), nullptr);
}

TEST_F(VornMobileAppTest, TheAndroidControllerTakesItsPlatformSettingsFromTheBuild) {
  // The settings file must be written and read again before the start, because the controller
  // takes its values from the build settings when the application starts.
  test::writeFile(dir / "app/settings.json", R"({"orvsAppId": 92, "orvsSecret": "Tz4pLm8QwX2nRv6BkY9cHs3JdF7gNa5E"})");
  startup::BuildSettings::reloadFrom(dir / "app/settings.json");
  startInTestMode();
  // This local name hides the harness's settings for the rest of the test.
  const auto& settings = app().launcherContext();
  auto lists = std::dynamic_pointer_cast<resources::ResourceConfigAndroid>(settings.resourceLists);
  ASSERT_TRUE(lists) << "the Android resource lists are in place before any map is prepared";
  // Addresses are compared, not contents: a copy with equal values would fail here, since later
  // changes would not reach it.
  EXPECT_EQ(app().preloadContext()->launcher.get(), &settings) << "every stage reads the same settings";
  EXPECT_EQ(lists->appDirs, (std::vector<std::string>{"opensans.swf"}));
  EXPECT_EQ(app().launcherContext().gameServiceId, 92);
  EXPECT_EQ(app().launcherContext().gameServiceSecret.reveal(), "Tz4pLm8QwX2nRv6BkY9cHs3JdF7gNa5E");
  EXPECT_EQ(bridges::orvs::ORVSInitiator::appId(), 92);
  EXPECT_FALSE(settings.tarCheckRecursive);
  EXPECT_EQ(settings.downloadStreams, 1u);
  EXPECT_EQ(app().downloadStreamCount(), 1u);
  EXPECT_EQ(startup::MarketConfig::market(), "google");
  EXPECT_FALSE(stage->stageFocusRect);
  // The bridge is not up on this device: nothing relies on it.
  EXPECT_FALSE(bridges::orvs::ORVSInitiator::inited());
  // The first eight characters are enough to notice the secret in the log even if it were cut
  // short.
  EXPECT_FALSE(logged("Tz4pLm8Q"));
}

TEST_F(VornMobileAppTest, TheServiceStartsBeforeStatisticsSoTheFirstActionReachesIt) {
  test::writeFile(dir / "app/settings.json", R"({"orvsAppId": 92, "orvsSecret": "Tz4pLm8QwX2nRv6BkY9cHs3JdF7gNa5E"})");
  startup::BuildSettings::reloadFrom(dir / "app/settings.json");
  // Answered before the start, because the bridge asks for support while it is being set up.
  gameService.answer("ORVS_isSupported", true);
  startInTestMode();
  ASSERT_TRUE(bridges::orvs::ORVSInitiator::inited());
  auto texts = gameService.texts();
  // Stops the test here if there are fewer calls, since the three lines below index into the list.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], R"(ORVS_ServiceInit([92,"Tz4pLm8QwX2nRv6BkY9cHs3JdF7gNa5E","{}"]))");
  EXPECT_EQ(texts[1], "ORVS_isSupported([])");
  // Third in the list, right after the bridge has been set up: had statistics begun earlier, this
  // first action would have found no service. Its level is -1 at this point of a first start.
  EXPECT_EQ(texts[2], R"(ORVS_sendGAEvent(["first","start","level",-1]))");
  // Every later action of the start goes the same way.
  EXPECT_EQ(gameService.callsOf("ORVS_sendGAEvent").size(),
            static_cast<std::size_t>(countLogged("GoogleAnalyticsManager.createEvent:")));
  EXPECT_FALSE(logged("Tz4pLm8Q"));
}

TEST_F(VornMobileAppTest, TheGameServiceIdIsTheApplicationsOwnWhenTheBuildGivesNone) {
  // No settings file: the secret stays unset, but the id is this
  // application's at the service whatever the build carries.
  startInTestMode();
  // Unlike the secret, the id has a default, so the bridge is given 92 even with no file to read
  // it from.
  EXPECT_EQ(bridges::orvs::ORVSInitiator::appId(), 92);
  EXPECT_TRUE(app().launcherContext().gameServiceSecret.empty());
}

namespace {

// A game that asks for a change of account from inside one of the launcher's
// calls into it, and that nothing but the launcher holds: the change of
// account forgets it while that call is still running.
int g_gamesDestroyed = 0;
// Held outside the game so that it can still be written once the game itself has been destroyed.
bool g_destroyedInsideCall = false;

class AccountChangingGame : public test::FakeGame {
 public:
  // The trigger names the one call in which this game asks for the change of account; in the other
  // calls it does nothing.
  explicit AccountChangingGame(std::string trigger) : trigger_(std::move(trigger)) {}
  // Counting here lets a call in progress notice that its own object went away underneath it.
  ~AccountChangingGame() override { ++g_gamesDestroyed; }
  void start(std::shared_ptr<platform::DisplayObjectContainer> c, const nlohmann::json& a,
             std::shared_ptr<resources::URLRewriter> r) override {
    // The stage is where the launcher hears "clearAndLogin". It has to be taken before
    // maybeChangeAccount(), which does nothing without it.
    bus_ = c->stage();
    FakeGame::start(c, a, r);
    maybeChangeAccount("start");
  }
  // This override and the three after it do not call FakeGame's versions, so nothing is added to
  // the game's calls.
  void back() override { maybeChangeAccount("back"); }
  void showSettings() override { maybeChangeAccount("showSettings"); }
  void pauseActivity() override { maybeChangeAccount("pauseActivity"); }
  void restoreActivity() override { maybeChangeAccount("restoreActivity"); }

 private:
  void maybeChangeAccount(const std::string& call) {
    if (call != trigger_ || !bus_) return;
    // A local variable, so it can still be compared after dispatchEvent() even if the members are
    // gone.
    const int before = g_gamesDestroyed;
    bus_->dispatchEvent(platform::Event("clearAndLogin"));
    // Only globals from here on: the object may be gone.
    if (g_gamesDestroyed != before) g_destroyedInsideCall = true;
  }
  std::string trigger_;
  platform::Stage* bus_ = nullptr;
};

}  // namespace

TEST_F(VornMobileAppTest, AGameThatChangesAccountInsideALauncherCallOutlivesThatCall) {
  for (const char* trigger : {"start", "back", "showSettings", "pauseActivity", "restoreActivity"}) {
    SCOPED_TRACE(trigger);
    restartApplication();
    // Only the flag needs clearing for each pass; the count of destroyed games is compared with
    // its own earlier value and may go on growing.
    g_destroyedInsideCall = false;
    const std::string t = trigger;
    // Unlike defineGame(), this factory does not keep the game in games: one more owner there
    // would hold it alive and hide an early destruction. The trigger is captured by value, so the
    // factory does not depend on the loop's variable.
    platform::ClassSpace::instance().define(VornMobileApp::WRAPPER_CLASSNAME,
                                            [t] { return std::make_shared<AccountChangingGame>(t); });
    packageFontModule();
    packageConfig(false);
    startEntry();
    ASSERT_EQ(authViews.size(), 1u);
    authViews[0]->connect({{"level", 2}});
    settle();
    auto& device = platform::Application::instance();
    // Back, Menu, pausing and resuming lead to back(), showSettings(), pauseActivity() and
    // restoreActivity(). Whichever one the trigger names changes the account, and the steps after
    // it meet a launcher without a game; for "start" that has happened before the first key.
    keyDown(platform::KeyboardEvent::BACK);
    keyDown(platform::KeyboardEvent::MENU);
    device.deactivate();
    device.activate();
    settle();
    EXPECT_FALSE(g_destroyedInsideCall);
    EXPECT_EQ(app().appState(), AppState::SignIn);
    // The launcher has let go of the game and waits at the second sign-in view, which this test
    // leaves unanswered.
    EXPECT_FALSE(app().gameController());
    EXPECT_EQ(authViews.size(), 2u);
    EXPECT_TRUE(logged("action=changeAccaunt"));
  }
}

namespace {

// The shared places a stage B would fill, set by hand and cleared again.
class SharedResourceMap {
 public:
  // Takes the map as JSON text and puts the rewriter built from it where the launcher's parts look
  // for it.
  explicit SharedResourceMap(const std::string& mapText) {
    auto settings = std::make_shared<core::LauncherContext>();
    settings->resourceLists = std::make_shared<resources::ResourceConfigAndroid>(resources::ResourceConfigAndroid::Sources{
        [](const std::string& key) { return locale::Locale::getString(key); }, "/low", "/75"});
    rewriter = resources::URLRewriter::fromText(mapText, "https://w1.vornzone.example/vorn/", settings);
    rewriter->prepare(0);
    // The rewriter's instance and the bundle manager are shared by the whole process, so this
    // object must stay alive for as long as bundles are to be resolved through this map.
    resources::URLRewriter::instance = rewriter;
    platform::BundleManager::instance().setURLResolver(rewriter);
    gamemodule::PreloadedResources::resetForTesting();
  }
  // Undoes the constructor in reverse order, the users of the map before the map itself, so that
  // the next test does not find it.
  ~SharedResourceMap() {
    gamemodule::PreloadedResources::resetForTesting();
    platform::BundleManager::instance().reset();
    resources::URLRewriter::instance.reset();
  }
  std::shared_ptr<resources::URLRewriter> rewriter;
};

}  // namespace

TEST_F(VornMobileAppTest, TheInterfacePreloadCountsOneTwoThreeWithAFailingBundleAndStillStartsTheGame) {
  const char* names[] = {"lib/graphics/gui/new_gui_swf/charsheet.swf", "lib/graphics/gui/new_gui_swf/hud.swf",
                         "lib/graphics/gui/swf/blocks.swf"};
  std::string map = "{";
  // The text begins as a lone brace of length 1, so the first name gets no comma and each later
  // one does. Every bundle is mapped to its own name with ".s" added.
  for (const char* n : names) map += std::string(map.size() > 1 ? "," : "") + "\"" + n + "\": {\"name\": \"" + n + ".s\"}";
  SharedResourceMap shared(map + "}");
  for (const char* n : names) {
    // The hud is recorded, but its file is gone.
    if (std::string(n).find("hud") == std::string::npos) test::writeFile(dir / "storage" / (std::string(n) + ".s"), "x");
    // All three are recorded as downloaded, so the preload takes up each of them, and the missing
    // file shows only when it is loaded.
    shared.rewriter->downloadedRegistry()->set(n, {{"name", std::string(n) + ".s"}});
  }
  std::vector<std::pair<double, double>> counts;
  // Listening begins before the start, so that the counts made while bundles are still being added
  // are caught too.
  auto h = gamemodule::PreloadedResources::instance().listen<platform::ProgressEvent>(
      platform::ProgressEvent::PROGRESS, [&](platform::ProgressEvent& e) { counts.emplace_back(e.bytesLoaded, e.bytesTotal); });
  std::shared_ptr<core::ProgressSource> barSource;
  auto watch = platform::DebugConsole::addSink([&](std::string_view line) {
    // The moment stage C's bar is on the screen with its source.
    if (line != "VornMobileApp.preloadGUI(event)") return;
    // Posted instead of searched at once: the line is written while preloadGUI is still running,
    // and the posted search runs after that call has put up its bar.
    loop.post([&] {
      for (const auto& c : app().mainContainer()->children())
        if (auto bar = std::dynamic_pointer_cast<vorn::toolkit::PreloaderProgressBar>(c)) barSource = bar->progressDispatcher();
    });
  });
  settings.realInterfacePreload = true;
  startInTestMode();
  platform::DebugConsole::removeSink(watch);

  EXPECT_TRUE(std::dynamic_pointer_cast<gamemodule::PreloadGuiCommand>(barSource)) << "the bar follows the preload";
  // Adding the three bundles raises the total from 1 to 3 with none loaded. Each one that ends
  // then raises the first number, and the failed hud counts like the others; otherwise the count
  // would stop at 2 of 3 and the game would not start.
  EXPECT_EQ(counts, (std::vector<std::pair<double, double>>{{0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  EXPECT_TRUE(logged("PreloadedResources.loader_error"));
  ASSERT_TRUE(lastGame());
  EXPECT_EQ(app().appState(), AppState::InGame);
  EXPECT_TRUE(logged("VornMobileApp.preloadCommand_completeHandler(event)"));
  // Cleared after stage C; the bundles stay locked for the game.
  EXPECT_EQ(gamemodule::PreloadedResources::instance().total(), 0u);
  // The loop covers the hud too: its failed load does not take its lock away.
  for (const char* n : names) EXPECT_TRUE(platform::BundleManager::instance().isLocked(n)) << n;

  // The game's icons go the same way.
  shared.rewriter->downloadedRegistry()->set("lib/graphics/icons/a.png", {{"name", "lib/graphics/icons/a.png"}});
  test::writeFile(dir / "storage" / "lib/graphics/icons/a.png", "x");
  lastGame()->dispatchEvent(platform::DynamicEvent("userIconsAdded", {{"bundles", {"lib/graphics/icons/a.png"}}}));
  // The count starts again from the cleared 0, so the single icon makes it 1.
  EXPECT_EQ(gamemodule::PreloadedResources::instance().total(), 1u);
  EXPECT_TRUE(platform::BundleManager::instance().isLocked("lib/graphics/icons/a.png"));
}

TEST_F(VornMobileAppTest, TheAndroidControllersStageCIsTheSignedModuleAndThePreloadOnTheRunsRecord) {
  test::writeFile(dir / "app/settings.json", R"({"modulePublicKey": "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"})");
  startup::BuildSettings::reloadFrom(dir / "app/settings.json");
  // Opens the controller's protected factories to the test and lets it create the run's record by
  // hand, because no application is started here.
  struct Exposed : app::VornMobileAppAndroid {
    using VornMobileAppAndroid::createGameModuleCommand;
    using VornMobileAppAndroid::createPreloadGuiCommand;
    void makeRecord() { _preloadContext = std::make_shared<core::PreloadContext>(); }
  };
  auto controller = std::make_shared<Exposed>();
  // The factories pass the record on to their commands, so it has to exist before either of them
  // is called.
  controller->makeRecord();
  EXPECT_EQ(controller->launcherContext().modulePublicKey,
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // The factory's return type does not tell which command it made; the cast checks the concrete
  // class and is null for another one.
  auto module = std::dynamic_pointer_cast<gamemodule::LoadInternalSWFModule>(controller->createGameModuleCommand());
  ASSERT_TRUE(module);
  EXPECT_EQ(module->name(), "VornMobileClasses.swf");
  // Command and controller must share one record, so that what the module load writes is seen by
  // the rest of the run.
  EXPECT_EQ(module->context(), controller->preloadContext());
  auto preload = std::dynamic_pointer_cast<gamemodule::PreloadGuiCommand>(controller->createPreloadGuiCommand());
  ASSERT_TRUE(preload);
  EXPECT_EQ(preload->context(), controller->preloadContext());

  // The environment overrides the file; a value that is no key is logged.
  ::setenv("VORN_SETTING_MODULE_PUBLIC_KEY", "not a key", 1);
  // The variable is set for this construction only. That the value is still there afterwards shows
  // that the constructor reads it.
  auto overridden = std::make_shared<Exposed>();
  ::unsetenv("VORN_SETTING_MODULE_PUBLIC_KEY");
  // The value is kept as given, not replaced by the file's key; the log line is the only sign of
  // it at this point.
  EXPECT_EQ(overridden->launcherContext().modulePublicKey, "not a key");
  EXPECT_TRUE(logged("no modulePublicKey of 64 hex digits"));
}
