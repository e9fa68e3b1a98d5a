#include <gtest/gtest.h>

#include "bridges/orvs/ORVSInitiator.h"
#include "core/LauncherContext.h"
#include "commerce/stats/StatAction.h"
#include "commerce/stats/StatManager.h"
#include "platform/events/DataEvent.h"
#include "platform/store/LocalStore.h"
#include "support/NativeScript.h"
#include "support/TestSupport.h"

using namespace vorn;
using commerce::StatAction;
using commerce::StatManager;

namespace {

class StatManagerTest : public test::LoopTest {
 protected:
  StatManagerTest() { platform::LocalStore::setDirectory(dir.path()); }
  ~StatManagerTest() override {
    StatManager::resetForTesting();
    bridges::orvs::ORVSInitiator::resetForTesting();
    platform::LocalStore::closeAll();
  }
  std::shared_ptr<platform::LocalStore> store() { return platform::LocalStore::open("vornzone"); }
  // A new run of the application: the store is read back from disk.
  void restart() {
    platform::LocalStore::closeAll();
    StatManager::resetForTesting();
  }

  test::TempDir dir;
  platform::EventDispatcher bus;
  // The analytics events the service received.
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& c : service.callsOf("ORVS_sendGAEvent")) out.push_back(nlohmann::json(c.args).dump());
    return out;
  }
  void startService(bool supported) {
    service.answer("ORVS_isSupported", supported);
    core::LauncherContext settings;
    settings.gameServiceId = 92;
    bridges::orvs::ORVSInitiator::init(settings);
  }
  test::NativeScript service{"ru.larvo.games.ORVService"};
};

}  // namespace

TEST_F(StatManagerTest, FirstStartThenComebackOnEveryLaterStart) {
  StatManager::init(bus);
  StatManager::createEvent(StatAction::START);
  EXPECT_TRUE(console.contains("GoogleAnalyticsManager.createEvent: categoty:first, action=start, level=-1"));
  EXPECT_EQ(store()->get("comeback"), true);

  for (int run = 0; run < 2; ++run) {
    restart();
    console.clear();
    StatManager::init(bus);
    StatManager::createEvent(StatAction::LOGIN);
    StatManager::createEvent("tutor1");
    EXPECT_TRUE(console.contains("categoty:comeback, action=login, level=-1"));
    EXPECT_TRUE(console.contains("categoty:comeback, action=tutor1, level=-1"));
  }
}

TEST_F(StatManagerTest, LevelAtInitComesFromTheStoreUnlessZeroOrNotANumber) {
  struct Case {
    nlohmann::json stored;
    int level;
  };
  const Case cases[] = {{9, 9}, {"12", 12}, {0, -1}, {"0", -1}, {nullptr, -1}, {"x", -1}, {true, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    restart();
    if (c.stored.is_null())
      store()->remove("level");
    else
      store()->set("level", c.stored);
    StatManager::init(bus);
    EXPECT_EQ(StatManager::level(), c.level);
  }
}

TEST_F(StatManagerTest, LevelChangedRereadsTheStoreAndKeepsTheLevelWithoutOne) {
  StatManager::init(bus);
  StatManager::setLevel(7);
  bus.dispatchEvent(platform::Event("levelChanged"));
  EXPECT_EQ(StatManager::level(), 7);
  store()->set("level", 0);
  bus.dispatchEvent(platform::Event("levelChanged"));
  EXPECT_EQ(StatManager::level(), 7);
  store()->set("level", 9);
  bus.dispatchEvent(platform::Event("levelChanged"));
  EXPECT_EQ(StatManager::level(), 9);
}

TEST_F(StatManagerTest, SendStatReportsTheGamesActionAndIgnoresEventsWithoutOne) {
  StatManager::init(bus);
  StatManager::setLevel(4);
  bus.dispatchEvent(platform::DataEvent("sendStat", "tutor3"));
  EXPECT_TRUE(console.contains("GoogleAnalyticsManager.createEvent: categoty:first, action=tutor3, level=4"));

  console.clear();
  bus.dispatchEvent(platform::DataEvent("sendStat", 5));
  bus.dispatchEvent(platform::Event("sendStat"));
  EXPECT_FALSE(console.contains("GoogleAnalyticsManager.createEvent"));
  EXPECT_TRUE(console.contains("\"sendStat\" without an action name ignored"));
}

TEST_F(StatManagerTest, SentThroughTheServiceOnlyOnceInitRanAndTheServiceIsSupported) {
  startService(true);
  StatManager::createEvent(StatAction::START);  // before init: logged only
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(console.contains("action=start"));

  StatManager::init(bus);
  StatManager::createEvent(StatAction::START);
  StatManager::setLevel(3);
  bus.dispatchEvent(platform::DataEvent("sendStat", "tutor3"));
  EXPECT_EQ(sent(), (std::vector<std::string>{R"(["first","start","level",-1])", R"(["first","tutor3","level",3])"}));
}

TEST_F(StatManagerTest, AnUnsupportedServiceGetsNoEventsButEveryActionIsLogged) {
  startService(false);
  StatManager::init(bus);
  for (const char* action : {StatAction::START, StatAction::LOGIN, StatAction::EXIT}) StatManager::createEvent(action);
  EXPECT_TRUE(sent().empty());
  for (const char* action : {"action=start", "action=login", "action=exit"}) EXPECT_TRUE(console.contains(action));
}

TEST_F(StatManagerTest, ListenersGoAwayWithTheBus) {
  {
    platform::EventDispatcher shortLived;
    StatManager::init(shortLived);
  }
  // Nothing dangles: a new bus works and the old one is simply gone.
  StatManager::init(bus);
  bus.dispatchEvent(platform::DataEvent("sendStat", "tutor2"));
  EXPECT_TRUE(console.contains("action=tutor2"));
}
