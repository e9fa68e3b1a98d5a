/*
 * Tests the bridge between the program and the native game service, in both directions. Calls go
 * out through an extension context that init creates, and a NativeScript records them. Status
 * events come back as a code and a level, pass through the loop, and are handed as parsed JSON to
 * the signal for that code. The bridge also listens to the application object and forwards its
 * life cycle. Everything is static, so dispose or a reset has to come before a new start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridges/orvs/ORVService.h"
#include "platform/app/Application.h"
#include "platform/native/ExtensionContext.h"
#include "support/NativeScript.h"
#include "support/TestSupport.h"

using namespace vorn;
using bridges::orvs::ORVService;
using bridges::orvs::ORVSSignal0;
using bridges::orvs::ORVSSignal1;
using nlohmann::json;

namespace {

const core::Secret kSecret("Tz4pLm8QwX2nRv6BkY9cHs3JdF7gNa5E");

class ORVServiceTest : public test::LoopTest {
 protected:
  ORVServiceTest() {
    // What escapes a status handler is the test's to see. The application
    // object takes the loop's hook when it first comes to be; made now, it
    // leaves the hook to the test.
    platform::Application::instance();
    loop.setUncaughtErrorHook([this](std::exception_ptr e) { uncaught.push_back(platform::Loop::describe(e)); });
  }
  // Both objects are shared by the whole process, so listeners and state left from one test would
  // otherwise act in the next.
  ~ORVServiceTest() override {
    ORVService::resetForTesting();
    platform::Application::instance().resetForTesting();
  }
  test::NativeScript service{ORVService::EXTENSION_ID};
};

// Ties a status code to its signal. Exactly one of the two pointers is set: signal1 for a signal
// that passes the parsed level, signal0 for one without a value. The tests choose the branch by
// testing signal1.
struct Row {
  const char* code;
  ORVSSignal1* signal1;
  ORVSSignal0* signal0;
};

// A new status code needs a row here, since the delivery test and the dispose test both walk this
// table.
const std::vector<Row>& rows() {
  static const std::vector<Row> r = {
      {"loadServerDataDidFinished", &ORVService::loadServerDataDidFinished, nullptr},
      {"loadPromoBannersDidFinished", &ORVService::loadPromoBannersDidFinished, nullptr},
      {"loadingPaymentsResponce", &ORVService::loadingPaymentsResponce, nullptr},
      {"paymentSuccessful", &ORVService::paymentSuccessful, nullptr},
      {"paymentFailed", &ORVService::paymentFailed, nullptr},
      {"harluneSupportDidReceiveError", &ORVService::harluneSupportDidReceiveError, nullptr},
      {"harluneSupportViewDidClosed", nullptr, &ORVService::harluneSupportViewDidClosed},
      {"samsungOnError", &ORVService::samsungOnError, nullptr},
      {"samsungNeedUpgrade", &ORVService::samsungNeedUpgrade, nullptr},
      {"showletOnLoadComplete", &ORVService::showletOnLoadComplete, nullptr},
      {"showletOnViewComplete", &ORVService::showletOnViewComplete, nullptr},
      {"showletOnNoAd", &ORVService::showletOnNoAd, nullptr},
  };
  return r;
}

}  // namespace

TEST_F(ORVServiceTest, InitStartsTheServiceOnceWithTheOptionsAsJsonText) {
  ORVService::init(92, kSecret, {{"debug", true}, {"testDevice", false}});
  EXPECT_TRUE(ORVService::initialised());
  EXPECT_TRUE(ORVService::debug());
  EXPECT_TRUE(console.contains(" ORVService.init() "));
  ASSERT_TRUE(ORVService::extensionContext());
  EXPECT_EQ(ORVService::extensionContext()->extensionId(), "ru.larvo.games.ORVService");

  // A second start with other values changes nothing.
  ORVService::init(7, core::Secret("other"), json::object());
  EXPECT_EQ(service.contextsMade(), 1);
  EXPECT_EQ(service.texts(), std::vector<std::string>{
                                 R"(ORVS_ServiceInit([92,"Tz4pLm8QwX2nRv6BkY9cHs3JdF7gNa5E","{\"debug\":true,\"testDevice\":false}"]))"});
  EXPECT_FALSE(console.contains("Tz4pLm8Q")) << "debug lines never show the secret";
}

TEST_F(ORVServiceTest, EveryStatusCodeReachesOnlyItsOwnSignal) {
  ORVService::init(92, kSecret, json::object());
  std::vector<std::string> seen;
  std::vector<ORVSSignal1::Listener> keep1;
  std::vector<ORVSSignal0::Listener> keep0;
  for (const auto& r : rows()) {
    // Copied into a string so that each listener owns its code and can put it in front of what it
    // saw.
    std::string code = r.code;
    if (r.signal1) {
      keep1.push_back(ORVSSignal1::listener([&seen, code](const json& v) { seen.push_back(code + " " + v.dump()); }));
      r.signal1->add(keep1.back());
    } else {
      keep0.push_back(ORVSSignal0::listener([&seen, code] { seen.push_back(code); }));
      r.signal0->add(keep0.back());
    }
  }
  for (const auto& r : rows()) {
    SCOPED_TRACE(r.code);
    seen.clear();
    service.emit(r.code, R"({"productId":"p1","n":[1,2]})");
    // The status event is delivered through the loop, so nothing may be expected in seen before it
    // is drained.
    loop.drain();
    // The list has to hold a single entry, which shows that no other signal fired. Keys print in
    // sorted order, so "n" comes before "productId" although the level was sent the other way
    // round.
    EXPECT_EQ(seen, std::vector<std::string>{std::string(r.code) + (r.signal1 ? R"( {"n":[1,2],"productId":"p1"})" : "")});
  }
  // An empty level is no object.
  seen.clear();
  service.emit("paymentFailed", "");
  loop.drain();
  // The listener is still called for an empty level, with a JSON null, so handlers must not assume
  // an object.
  EXPECT_EQ(seen, std::vector<std::string>{"paymentFailed null"});

  // A code the bridge does not know: the console line only.
  seen.clear();
  service.emit("somethingNew", "{}");
  loop.drain();
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(console.contains("TEST handleStatusEvent= [somethingNew]"));

  // A level that is not JSON: an uncaught error, no signal.
  service.emit("paymentSuccessful", "{not json");
  loop.drain();
  EXPECT_TRUE(seen.empty());
  // The parse error leaves the status handler and reaches the hook set in the fixture, which is
  // where the test finds it.
  ASSERT_EQ(uncaught.size(), 1u);
  EXPECT_NE(uncaught[0].find("not valid JSON"), std::string::npos) << uncaught[0];
}

TEST_F(ORVServiceTest, TheApplicationsLifeCycleIsForwarded) {
  ORVService::init(92, kSecret, {{"debug", true}});
  service.clearCalls();
  auto& app = platform::Application::instance();
  app.deactivate();
  app.activate();
  // Without arguments the push call still goes out, with an empty object as its text.
  app.invoke("notification", json::array());
  // Only the first argument is forwarded, and "second" is dropped. The "url" reason below sends
  // nothing, so five application calls give four native ones.
  app.invoke("notification", json::array({{{"ref", "gift"}}, "second"}));
  app.invoke("url", json::array({"x"}));
  EXPECT_EQ(service.texts(), (std::vector<std::string>{"ORVS_onDeactivate([])", "ORVS_onActivate([])",
                                                       R"(ORVS_RunWithPush(["{}"]))",
                                                       R"(ORVS_RunWithPush(["{\"ref\":\"gift\"}"]))"}));
  EXPECT_TRUE(console.contains("onDeactivate deactivate | [Event type=\"deactivate\""));
  EXPECT_TRUE(console.contains("onActivate activate | "));
}

TEST_F(ORVServiceTest, TheCoreCallsPassTheirArgumentsInOrder) {
  ORVService::init(92, kSecret, json::object());
  service.clearCalls();
  service.answer("ORVS_isSupported", true);
  EXPECT_TRUE(ORVService::isSupported());
  // LogS joins its arguments into one string with no separators: "level ", 3, " of ", 2.5 and true
  // become "level 3 of 2.5true".
  ORVService::LogS("level ", 3, " of ", 2.5, true);
  ORVService::Log("a", "b");
  // Without a second argument the exception is sent with the type "UserException".
  ORVService::sendHandleException("boom");
  ORVService::sendHandleException("boom", "Fatal");
  ORVService::bonusInformer(12);
  ORVService::loadServerData();
  ORVService::loadPromoBanner();
  EXPECT_EQ(service.texts(), (std::vector<std::string>{
                                 "ORVS_isSupported([])",
                                 R"(ORVS_LogS(["level 3 of 2.5true"]))",
                                 R"(ORVS_Log(["ab"]))",
                                 R"(ORVS_HandleException(["boom","UserException"]))",
                                 R"(ORVS_HandleException(["boom","Fatal"]))",
                                 "ORVS_bonusInformer([12])",
                                 "ORVS_LoadData([])",
                                 "ORVS_loadPromoBanner([])",
                             }));
  // Without debug the bridge keeps quiet.
  EXPECT_FALSE(console.contains(" ORVService."));
}

TEST_F(ORVServiceTest, DisposeReleasesTheContextEmptiesTheSignalsAndAllowsANewStart) {
  ORVService::init(92, kSecret, json::object());
  // Held here because the bridge lets go of its own pointer in dispose, and the test still has to
  // ask the context whether it was disposed.
  auto context = ORVService::extensionContext();
  auto l = ORVSSignal1::listener([](const json&) {});
  for (const auto& r : rows())
    if (r.signal1) r.signal1->add(l);
  ORVService::harluneSupportViewDidClosed.add(ORVSSignal0::listener([] {}));

  ORVService::dispose();
  EXPECT_FALSE(ORVService::initialised());
  EXPECT_FALSE(ORVService::extensionContext());
  EXPECT_TRUE(context->disposed());
  for (const auto& r : rows()) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(r.signal1 ? r.signal1->numListeners() : r.signal0->numListeners(), 0u);
  }
  service.clearCalls();
  // Sent after dispose to show that the bridge no longer reacts to the application's events.
  platform::Application::instance().deactivate();
  EXPECT_TRUE(service.calls().empty()) << "a disposed bridge forwards nothing";
  // A call without a context gives a JSON null and does not throw.
  EXPECT_TRUE(ORVService::call("ORVS_isSupported").is_null());

  ORVService::init(92, kSecret, json::object());
  // A second init alone would leave this count at 1; after dispose it makes a new context and
  // starts the service again.
  EXPECT_EQ(service.contextsMade(), 2);
  EXPECT_EQ(service.names(), std::vector<std::string>{"ORVS_ServiceInit"});
}
