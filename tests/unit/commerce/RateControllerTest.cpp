// The rate prompt on the manual clock: the check at creation, the prompt
// with the string table's texts and the store page, the delayed check five
// minutes later and the report to the game.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridges/orvs/ORVSInitiator.h"
#include "bridges/orvs/ORVSRate.h"
#include "commerce/rate/RateController.h"
#include "core/LauncherContext.h"
#include "platform/events/DynamicEvent.h"
#include "platform/store/LocalStore.h"
#include "support/NativeScript.h"
#include "support/TestSupport.h"

using namespace vorn;
using bridges::orvs::ORVSInitiator;
using commerce::RateController;
using nlohmann::json;

namespace {

// The game service's id; the tests' native half needs no secret.
core::LauncherContext serviceSettings() {
  core::LauncherContext settings;
  settings.gameServiceId = 92;
  return settings;
}

constexpr const char* kPage = "https://play.google.example/store/apps/details?id=ru.vorn.mobile";

class RateControllerTest : public test::LoopTest {
 protected:
  RateControllerTest() {
    platform::LocalStore::setDirectory(dir.path());
    reports = bus.listen<platform::DynamicEvent>("sendRateToServer", [this](platform::DynamicEvent& e) {
      sent.push_back(e.get("googleId"));
    });
  }
  ~RateControllerTest() override {
    controller.reset();
    ORVSInitiator::resetForTesting();
    bridges::orvs::ORVSRate::resetForTesting();
    platform::LocalStore::closeAll();
  }
  void startService(bool supported) {
    service.answer("ORVS_isSupported", supported);
    ORVSInitiator::init(serviceSettings());
    service.clearCalls();
  }
  void playerHasRated(bool rated) { service.answer("ORVSRate_isRateIt", rated); }
  void make() { controller = std::make_unique<RateController>(bus, kPage); }
  void showRateWindow() { bus.dispatchEvent(platform::Event("showRateWindow")); }
  std::shared_ptr<platform::LocalStore> store() { return platform::LocalStore::open("vornzone"); }
  // What the prompt asked of the service, checks left out.
  std::vector<std::string> prompts() const {
    std::vector<std::string> out;
    for (const auto& t : service.texts())
      if (!t.starts_with("ORVSRate_isRateIt")) out.push_back(t);
    return out;
  }
  int checks() const { return static_cast<int>(service.callsOf("ORVSRate_isRateIt").size()); }

  test::TempDir dir;
  test::NativeScript service{"ru.larvo.games.ORVService"};
  platform::EventDispatcher bus;
  platform::ListenerHandle reports;
  std::vector<json> sent;
  std::unique_ptr<RateController> controller;
};

const std::vector<std::string> kPrompt = {
    R"(ORVSRate_ChangeParams(["_alertTitle","Проголосуйте за игру!"]))",
    R"(ORVSRate_ChangeParams(["_alertRateButton","Оценить"]))",
    R"(ORVSRate_ChangeParams(["_alertCancelButton","Отмена"]))",
    R"(ORVSRate_ChangeParams(["_rateURL","https://play.google.example/store/apps/details?id=ru.vorn.mobile"]))",
    "ORVSRate_RateIt([false])"};

}  // namespace

TEST_F(RateControllerTest, ThePlayerWhoRatedIsReportedAtCreationAndSeesNoPrompt) {
  startService(true);
  playerHasRated(true);
  ORVSInitiator::googleId = "player.two@gmail.com";
  make();
  EXPECT_EQ(sent, std::vector<json>{"player.two@gmail.com"});
  EXPECT_EQ(store()->get("googleId"), "player.two@gmail.com");
  EXPECT_TRUE(console.contains("check Rated rated:true"));
  EXPECT_TRUE(console.contains("RateController.sendToServer()"));

  showRateWindow();
  EXPECT_TRUE(console.contains("RateController.showRateHandler(event)"));
  EXPECT_TRUE(prompts().empty()) << ::testing::PrintToString(service.texts());
  EXPECT_FALSE(controller->waiting());
  EXPECT_TRUE(store()->get("lastRate").is_null());
}

TEST_F(RateControllerTest, APromptThenFiveMinutesLaterAReportIfThePlayerRatedByThen) {
  for (bool ratedLater : {true, false}) {
    SCOPED_TRACE(ratedLater ? "rated in the meantime" : "not rated");
    ORVSInitiator::resetForTesting();
    startService(true);
    ORVSInitiator::googleId = "player.one@gmail.com";
    sent.clear();
    playerHasRated(false);
    make();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(checks(), 1) << "checked at creation";

    showRateWindow();
    EXPECT_EQ(prompts(), kPrompt);
    EXPECT_EQ(store()->get("lastRate"), loop.calendarTime());
    EXPECT_TRUE(console.contains("RateController.showRateWindow()"));
    EXPECT_TRUE(console.contains("RateController.checkAndSendToServerAfterDelay()"));
    EXPECT_TRUE(controller->waiting());

    playerHasRated(ratedLater);
    loop.advance(RateController::_TIMER_DELAY - 1);
    EXPECT_EQ(checks(), 2) << "not yet";
    loop.advance(1);
    EXPECT_EQ(checks(), 3);
    EXPECT_TRUE(console.contains("RateController.timerCompleteHandler(event)"));
    EXPECT_FALSE(controller->waiting()) << "nothing more is scheduled";
    EXPECT_EQ(sent, ratedLater ? std::vector<json>{"player.one@gmail.com"} : std::vector<json>{});
    loop.advance(10 * RateController::_TIMER_DELAY);
    EXPECT_EQ(checks(), 3);
    console.clear();
    controller.reset();
    service.clearCalls();
  }
}

TEST_F(RateControllerTest, TwoPromptsWithinFiveMinutesScheduleOneCheck) {
  startService(true);
  playerHasRated(false);
  make();
  showRateWindow();
  const auto first = loop.calendarTime();
  loop.advance(120000);
  showRateWindow();
  std::vector<std::string> twice = kPrompt;
  twice.insert(twice.end(), kPrompt.begin(), kPrompt.end());
  EXPECT_EQ(prompts(), twice);
  EXPECT_EQ(store()->get("lastRate"), first + 120000);
  // Checks: creation and one per prompt, then one delayed check, due five
  // minutes after the first prompt.
  EXPECT_EQ(checks(), 3);
  loop.advance(RateController::_TIMER_DELAY - 120000);
  EXPECT_EQ(checks(), 4);
  loop.advance(RateController::_TIMER_DELAY);
  EXPECT_EQ(checks(), 4);
}

TEST_F(RateControllerTest, TheStoresRatedFlagMeansTheServiceIsNeverAskedAndNothingIsReported) {
  startService(true);
  playerHasRated(true);
  store()->set("rated", true);
  make();
  showRateWindow();
  loop.advance(2 * RateController::_TIMER_DELAY);
  EXPECT_TRUE(service.calls().empty()) << ::testing::PrintToString(service.texts());
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(controller->rated());
}

TEST_F(RateControllerTest, WithoutTheServiceNoPromptOpensButTheTimeIsKeptAndTheDelayedCheckReadsTheStore) {
  startService(false);
  ORVSInitiator::googleId = "player.one@gmail.com";
  make();
  showRateWindow();
  EXPECT_TRUE(service.calls().empty()) << ::testing::PrintToString(service.texts());
  EXPECT_TRUE(store()->get("lastRate").is_number());
  EXPECT_TRUE(controller->waiting());
  store()->set("rated", 1);  // the game noted the rating meanwhile
  loop.advance(RateController::_TIMER_DELAY);
  EXPECT_EQ(sent, std::vector<json>{"player.one@gmail.com"});
  EXPECT_EQ(store()->get("googleId"), "player.one@gmail.com");
  EXPECT_TRUE(service.calls().empty());
}

TEST(RateControllerStorePage, TheAddressKeepsTheSettingsHostAndPackageOnTheFixedPath) {
  test::ConsoleCapture console;
  struct Case {
    const char* setting;
    const char* page;
  };
  const Case cases[] = {
      {kPage, kPage},
      {"https://play.google.com/store/apps/details?id=ru.vorn.mobile&hl=ru", "https://play.google.com/store/apps/details?id=ru.vorn.mobile"},
      {"http://127.0.0.1:8080/anything?x=1&id=ru.vorn.test", "http://127.0.0.1:8080/store/apps/details?id=ru.vorn.test"},
      {"https://play.google.com/?id=a%20b%26c", "https://play.google.com/store/apps/details?id=a%20b%26c"},
      {"https://play.google.com/store/apps/details", ""},
      {"https://play.google.com/store/apps/details?id=", ""},
      {"not an address", ""},
      {"file:///store/apps/details?id=ru.vorn.mobile", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(RateController::storePageAddress(c.setting), c.page);
  }
  EXPECT_TRUE(console.contains("the store page setting names no package"));
  EXPECT_TRUE(console.contains("the store page setting is no web address"));
}
