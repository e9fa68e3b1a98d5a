// The purchase controller: the shop class's serializer, the purchase
// request on and off an emulator, and what the game service reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "bridges/orvs/ORVSInitiator.h"
#include "commerce/purchases/GooglePlayPurchasesController.h"
#include "commerce/purchases/GooglePlayPurchasesSerializer.h"
#include "commerce/purchases/LoadPurchasesCommand.h"
#include "core/LauncherContext.h"
#include "platform/data/DataObjectEvent.h"
#include "platform/events/DataEvent.h"
#include "support/NativeScript.h"
#include "support/TestSupport.h"
#include "toolkit/GUIConfig.h"

using namespace vorn;
using bridges::orvs::ORVSInitiator;
using commerce::GooglePlayPurchasesController;
using commerce::PurchaseItemData;
using nlohmann::json;

namespace {

// The game service's id; the tests' native half needs no secret.
core::LauncherContext serviceSettings() {
  core::LauncherContext settings;
  settings.gameServiceId = 92;
  return settings;
}

// Plays both sides of the controller: the bus carries the shop's "purchase" events to it, and the
// scripted native service sends it signals and records the calls it makes. The controller sits
// behind a pointer so that a test can end its life early.
class GooglePlayPurchasesControllerTest : public test::LoopTest {
 protected:
  // The controller goes first, while the bus and the service it works with still exist. The resets
  // then clear static state that would otherwise leak into the next test.
  ~GooglePlayPurchasesControllerTest() override {
    controller.reset();
    commerce::LoadPurchasesCommand::resetForTesting();
    ORVSInitiator::resetForTesting();
    toolkit::GUIConfig::resetForTesting();
  }
  // The answer has to be in place before init runs, so a test calls this before anything that
  // depends on the service.
  void startService(bool supported) {
    service.answer("ORVS_isSupported", supported);
    ORVSInitiator::init(serviceSettings());
  }
  // When a controller already exists, the new one is built before the assignment destroys the old
  // one. Both live for a moment, so no event may be sent from inside the callback.
  void makeController() {
    controller = std::make_unique<GooglePlayPurchasesController>(
        bus, [this](std::shared_ptr<platform::Object> s) { serializer = std::move(s); });
  }
  // Sends an offer with the fixed id "7", which the log messages name. Passing nullopt makes an
  // offer that has no store product.
  void buy(std::optional<std::string> productId) {
    auto offer = std::make_shared<PurchaseItemData>("7");
    offer->purchaseId = std::move(productId);
    bus.dispatchEvent(platform::DataObjectEvent("purchase", offer));
  }
  // Collects the first argument of the recorded payment calls, which is the store product id. A
  // call without arguments would throw here and fail the test.
  std::vector<std::string> payments() const {
    std::vector<std::string> out;
    for (const auto& c : service.callsOf("ORVSBank_addPayment")) out.push_back(c.args.at(0).get<std::string>());
    return out;
  }
  // Counts lines, not occurrences, so a test can demand an exact number where contains() would
  // only tell that there is at least one.
  int logged(const std::string& text) const {
    return static_cast<int>(std::count_if(console.lines().begin(), console.lines().end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  // The payload travels as JSON text. Draining the loop before returning lets the caller check the
  // effects on its next line.
  void serviceSends(const std::string& code, const json& level) {
    service.emit(code, level.dump());
    loop.drain();
  }

  test::NativeScript service{"ru.larvo.games.ORVService"};
  platform::EventDispatcher bus;
  std::shared_ptr<platform::Object> serializer;
  std::unique_ptr<GooglePlayPurchasesController> controller;
};

}  // namespace

TEST_F(GooglePlayPurchasesControllerTest, TheShopClassGetsTheStoresSerializerOrTheSetUpFails) {
  startService(true);
  makeController();
  // The cast gives null for a plain base serializer as well as for none at all.
  EXPECT_TRUE(std::dynamic_pointer_cast<commerce::GooglePlayPurchasesSerializer>(serializer));

  // The working controller has to go first, or it would answer the purchase below and hide what
  // the failed one does.
  controller.reset();
  EXPECT_THROW(GooglePlayPurchasesController(bus, [](std::shared_ptr<platform::Object>) {
                 throw std::runtime_error("no DonateController");
               }),
               std::runtime_error);
  buy("p.1");
  EXPECT_TRUE(payments().empty()) << "a failed set-up listens to nothing";
}

TEST_F(GooglePlayPurchasesControllerTest, APurchaseStartsAPaymentExceptOnAnEmulator) {
  struct Case {
    const char* name;
    bool supported;
    bool emulator;
    std::vector<std::string> payments;
  };
  // The middle row shows that an unsupported service does not stop a payment; only the emulator
  // flag does.
  const Case cases[] = {{"device", true, false, {"p.1"}},
                        {"device without the service", false, false, {"p.1"}},
                        {"emulator", true, true, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture. Without these resets the first row's "p.1" would still be among
    // the recorded calls and the emulator row could not come out empty.
    ORVSInitiator::resetForTesting();
    service.clearCalls();
    console.clear();
    startService(c.supported);
    toolkit::GUIConfig::setIsEmulator(c.emulator);
    makeController();
    buy("p.1");
    EXPECT_TRUE(console.contains("GooglePlayPurchasesController.purchaseHandler p.1"));
    EXPECT_EQ(payments(), c.payments);
  }
}

TEST_F(GooglePlayPurchasesControllerTest, APurchaseWithoutAStoreProductOrWithoutAnOfferStartsNoPayment) {
  startService(true);
  makeController();
  buy(std::nullopt);
  EXPECT_TRUE(console.contains("offer 7 has no store product; no payment started"));
  // One event carries a string instead of an offer and the other carries nothing. Both are ignored
  // with the same message, hence the count of 2 below.
  bus.dispatchEvent(platform::DataEvent("purchase", "p.1"));
  bus.dispatchEvent(platform::Event("purchase"));
  EXPECT_EQ(logged("\"purchase\" without an offer ignored"), 2);
  EXPECT_TRUE(payments().empty());
}

TEST_F(GooglePlayPurchasesControllerTest, ServerDataGivesTheGoogleIdFromTheLastAccountAndIsLogged) {
  startService(true);
  service.answer("ORVSUser_getCurrentUser", R"({"userId": 4217})");
  makeController();
  // The account starting with b is written first on purpose. nlohmann::json keeps object keys
  // sorted, so a is visited before b and b is the last; going by the written order would leave a.
  serviceSends("loadServerDataDidFinished", {{"Emails", {{"b@gmail.com", 1}, {"a@gmail.com", 1}}}, {"other", 2}});
  // The accounts come in the order of the decoded object's keys; the last stays.
  EXPECT_EQ(ORVSInitiator::googleId, "b@gmail.com");
  EXPECT_TRUE(console.contains("loadServerDataDidFinished "));
  EXPECT_TRUE(console.contains("b@gmail.com"));
  EXPECT_TRUE(console.contains("ORVSInitiator.googleId"));
  EXPECT_TRUE(console.contains("Current user"));

  // Without accounts the id stays as it was.
  serviceSends("loadServerDataDidFinished", {{"Emails", json::array({"c@gmail.com"})}});
  // The call above has an account, but in an array instead of as a key, and this one has no
  // "Emails" at all.
  serviceSends("loadServerDataDidFinished", json::object());
  EXPECT_EQ(ORVSInitiator::googleId, "b@gmail.com");
}

TEST_F(GooglePlayPurchasesControllerTest, PaymentOutcomesAreLoggedWithoutTheirCredentials) {
  startService(true);
  makeController();
  serviceSends("paymentSuccessful", {{"productId", "p.1"}, {"purchaseToken", "tok-secret-1"}, {"signature", "sig-1"}});
  serviceSends("paymentFailed", {{"productId", "p.2"}, {"error", "USER_CANCELED"}});
  EXPECT_TRUE(console.contains("paymentSuccessful"));
  // The product id stays readable while the token and the signature are replaced. The keys appear
  // in sorted order, which is why the whole text can be compared.
  EXPECT_TRUE(console.contains(R"({"productId":"p.1","purchaseToken":"<redacted>","signature":"<redacted>"})"));
  EXPECT_TRUE(console.contains("paymentFailed"));
  EXPECT_TRUE(console.contains("USER_CANCELED"));
  // Searches the whole console, not just the line above, so a second message that prints the raw
  // signal would fail too.
  for (const auto& line : console.lines()) {
    EXPECT_EQ(line.find("tok-secret-1"), std::string::npos) << line;
    EXPECT_EQ(line.find("sig-1"), std::string::npos) << line;
  }
  EXPECT_TRUE(payments().empty()) << "the launcher neither confirms nor closes a payment";
  EXPECT_TRUE(service.callsOf("ORVSBank_closePayment").empty());
}

TEST_F(GooglePlayPurchasesControllerTest, WithoutTheServiceOrOnceGoneTheControllerHearsNoSignal) {
  startService(false);
  makeController();
  serviceSends("paymentSuccessful", {{"productId", "p.1"}});
  serviceSends("loadServerDataDidFinished", {{"Emails", {{"a@gmail.com", 1}}}});
  EXPECT_FALSE(console.contains("paymentSuccessful"));
  EXPECT_EQ(ORVSInitiator::googleId, "");

  // The service is supported this time, so the silence that follows can only come from the
  // controller being gone.
  ORVSInitiator::resetForTesting();
  startService(true);
  makeController();
  controller.reset();
  // Drops the lines written during set-up, so that the zero counts below speak only of what came
  // after the controller's end.
  console.clear();
  serviceSends("paymentFailed", {{"productId", "p.1"}});
  serviceSends("loadServerDataDidFinished", {{"Emails", {{"a@gmail.com", 1}}}});
  buy("p.1");
  EXPECT_EQ(logged("paymentFailed"), 0);
  EXPECT_EQ(logged("loadServerDataDidFinished"), 0);
  EXPECT_EQ(logged("purchaseHandler"), 0);
  EXPECT_EQ(ORVSInitiator::googleId, "");
  EXPECT_TRUE(payments().empty());
}
