// The Android controller's purchase and rate controllers: made when the game
// reports its user, on the stage event bus, and reused by every later user.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ControllerHarness.h"
#include "commerce/purchases/GooglePlayPurchasesSerializer.h"
#include "commerce/purchases/LoadPurchasesCommand.h"
#include "gamemodule/IDonateController.h"
#include "platform/data/DataObjectEvent.h"
#include "platform/events/DataEvent.h"
#include "platform/modules/ClassSpace.h"
#include "startup/BuildSettings.h"
#include "startup/MarketConfig.h"

using namespace vorn;

namespace {

// The game module's shop class, as a game defines it.
class TestShop : public gamemodule::IDonateController {
 public:
  // Counts how often a serializer is handed over, so the tests can tell a reused purchase
  // controller from a second one.
  void setSerializer(std::shared_ptr<platform::Object> s) override {
    slot() = std::move(s);
    ++sets();
  }
  std::shared_ptr<platform::Object> serializer() const override { return slot(); }
  // Static because the class space makes the shop object itself and the test never holds it; the
  // state therefore has to be cleared between tests.
  static std::shared_ptr<platform::Object>& slot() {
    static std::shared_ptr<platform::Object> s;
    return s;
  }
  static int& sets() {
    static int n = 0;
    return n;
  }
};

class AndroidPurchasesTest : public test::ControllerHarness {
 protected:
  AndroidPurchasesTest() {
    test::writeFile(dir / "app/settings.json",
                    R"({"storePageUrl": "https://play.google.example/store/apps/details?id=ru.vorn.mobile&hl=ru"})");
    // The harness loaded the settings while this file did not exist yet, so they are read again
    // before the controller starts.
    startup::BuildSettings::reloadFrom(dir / "app/settings.json");
    gameService.answer("ORVS_isSupported", true);
    gameService.answer("ORVSUser_getAllUsers", "[]");
    gameService.answer("ORVSUser_registerNewUser", "OK");
    gameService.answer("ORVSRate_isRateIt", false);
  }
  ~AndroidPurchasesTest() override {
    // The shop class is not among the names the harness undefines, so a definition left here would
    // reach a later test, including the one that needs a game without a shop.
    platform::ClassSpace::instance().undefine(gamemodule::IDonateController::CLASS_NAME);
    TestShop::slot().reset();
    TestShop::sets() = 0;
    commerce::LoadPurchasesCommand::resetForTesting();
  }
  void defineShop() {
    platform::ClassSpace::instance().define(gamemodule::IDonateController::CLASS_NAME,
                                            [] { return std::make_shared<TestShop>(); });
  }
  // Both packaged files must be in place before the entry starts, and the game has to exist
  // afterwards because userAdded sends its event through it.
  void start() {
    packageFontModule();
    packageConfig(true);
    startEntry();
    ASSERT_TRUE(lastGame());
  }
  void userAdded(const std::string& id) { lastGame()->dispatchEvent(platform::DataEvent("userAdded", id)); }
  void buy(const std::string& productId) {
    auto offer = std::make_shared<commerce::PurchaseItemData>("1");
    offer->purchaseId = productId;
    stage->dispatchEvent(platform::DataObjectEvent("purchase", offer));
  }
  int calls(const std::string& name) const { return static_cast<int>(gameService.callsOf(name).size()); }
};

}  // namespace

TEST_F(AndroidPurchasesTest, TheFirstUserSetsUpPurchasesAndRatingAndLaterUsersReuseThem) {
  defineShop();
  start();
  userAdded("4217");
  ASSERT_EQ(TestShop::sets(), 1);
  auto serializer = TestShop::slot();
  EXPECT_TRUE(std::dynamic_pointer_cast<commerce::GooglePlayPurchasesSerializer>(serializer));
  EXPECT_EQ(calls("ORVSRate_isRateIt"), 1) << "the rate controller checks when it is made";

  userAdded("4218");
  EXPECT_EQ(TestShop::sets(), 1);
  EXPECT_EQ(TestShop::slot(), serializer);
  EXPECT_EQ(calls("ORVSRate_isRateIt"), 1);

  // One payment per purchase, one prompt per request.
  buy("ru.vorn.reals.100");
  // With two purchase controllers on the bus the single event would give 2 payments.
  EXPECT_EQ(calls("ORVSBank_addPayment"), 1);
  stage->dispatchEvent(platform::Event("showRateWindow"));
  EXPECT_EQ(calls("ORVSRate_RateIt"), 1);
  bool pageSent = false;
  // The configured page ends in &hl=ru while the expected one stops at the id, so the extra
  // parameter must be dropped on the way. If _rateURL is sent several times, the last value
  // decides.
  for (const auto& c : gameService.callsOf("ORVSRate_ChangeParams"))
    if (c.args.at(0) == "_rateURL")
      pageSent = c.args.at(1) == "https://play.google.example/store/apps/details?id=ru.vorn.mobile";
  EXPECT_TRUE(pageSent) << ::testing::PrintToString(gameService.texts());
}

TEST_F(AndroidPurchasesTest, AGameWithoutAShopClassStillGetsTheRatePromptAndTheShopIsTriedAgainLater) {
  start();
  userAdded("4217");
  EXPECT_TRUE(logged("the game module defines no ru.vorn.group.purchases.DonateController"));
  EXPECT_EQ(calls("ORVSUser_authorizationUser"), 1) << "the user is still registered";
  stage->dispatchEvent(platform::Event("showRateWindow"));
  EXPECT_EQ(calls("ORVSRate_RateIt"), 1);
  buy("ru.vorn.reals.100");
  EXPECT_EQ(calls("ORVSBank_addPayment"), 0);

  defineShop();
  // The same user is reported again, now with a shop class defined, which gives the purchase side
  // its second try.
  userAdded("4217");
  EXPECT_EQ(TestShop::sets(), 1);
  buy("ru.vorn.reals.100");
  // One and not two: the purchase sent before the shop existed is not made up for later.
  EXPECT_EQ(calls("ORVSBank_addPayment"), 1);
  stage->dispatchEvent(platform::Event("showRateWindow"));
  // One prompt from before plus one now; a second rate controller would bring the total to 3.
  EXPECT_EQ(calls("ORVSRate_RateIt"), 2) << "still one rate controller";
}

TEST_F(AndroidPurchasesTest, OffTheGoogleMarketThereIsNoPurchaseControllerButTheRatePrompt) {
  defineShop();
  start();
  // Changed after the start but before the user is reported, which is when the purchase and rate
  // controllers are made.
  startup::MarketConfig::setMarket(startup::MarketConfig::SAMSUNG);
  userAdded("4217");
  EXPECT_EQ(TestShop::sets(), 0);
  buy("ru.vorn.reals.100");
  EXPECT_EQ(calls("ORVSBank_addPayment"), 0);
  stage->dispatchEvent(platform::Event("showRateWindow"));
  EXPECT_EQ(calls("ORVSRate_RateIt"), 1);
}
