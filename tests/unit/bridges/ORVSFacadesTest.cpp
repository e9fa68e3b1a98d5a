/*
 * Checks the static facade classes over the game service bridge against a scripted native side.
 * Each facade call goes through ORVService to the NativeScript, which records it as "name(args)"
 * and returns the answer set for that name. The tests therefore look at both directions: the exact
 * text sent, and the type the answer is turned into. The facades keep their settings in static
 * state, so the fixture starts the service before each test and resets that state after it. The
 * last test leaves the service aside and takes a push notification through its JSON form and back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridges/orvs/ORVSAppsFlyer.h"
#include "bridges/orvs/ORVSApplication.h"
#include "bridges/orvs/ORVSBank.h"
#include "bridges/orvs/ORVSDevice.h"
#include "bridges/orvs/ORVSFlurry.h"
#include "bridges/orvs/ORVSGoogleAnalytics.h"
#include "bridges/orvs/ORVSHarluneSupport.h"
#include "bridges/orvs/ORVSLogservice.h"
#include "bridges/orvs/ORVSMetrics.h"
#include "bridges/orvs/ORVSMobileAppTracker.h"
#include "bridges/orvs/ORVSPromoCodes.h"
#include "bridges/orvs/ORVSRate.h"
#include "bridges/orvs/ORVService.h"
#include "bridges/orvs/ORVSShowlet.h"
#include "bridges/orvs/ORVSSupport.h"
#include "bridges/orvs/ORVSUsers.h"
#include "bridges/orvs/utils/ORVSPushNotification.h"
#include "platform/values/Json.h"
#include "support/NativeScript.h"
#include "support/TestSupport.h"

using namespace vorn::bridges::orvs;
using nlohmann::json;
namespace test = vorn::test;

namespace {

// Starts the bridge with a fixed id and secret, then forgets the calls made by the start, so a
// test sees only what its own operations send.
class ORVSFacadesTest : public test::LoopTest {
 protected:
  ORVSFacadesTest() {
    ORVService::init(92, vorn::core::Secret("s"), json::object());
    service.clearCalls();
  }
  // Static state outlives the fixture. Without these resets a title set in one test would still be
  // there in the next, and the checks of the initial texts would depend on the order of the tests.
  ~ORVSFacadesTest() override {
    ORVService::resetForTesting();
    ORVSRate::resetForTesting();
    ORVSShowlet::resetForTesting();
    ORVSHarluneSupport::resetForTesting();
  }
  // What one operation sent, as "name(args)".
  std::vector<std::string> sentBy(const std::function<void()>& op) {
    // Clearing first limits the result to this operation; the returned list holds its calls in the
    // order they were made.
    service.clearCalls();
    op();
    return service.texts();
  }
  // As a member it is built before the constructor's body runs, so the native side is already in
  // place when init looks for it.
  test::NativeScript service{ORVService::EXTENSION_ID};
};

using Texts = std::vector<std::string>;

}  // namespace

// These strings are the contract with the native side: function name, argument order and argument
// types all count. An id keeps the type it was given, so registerNewUser("42", 3) sends the text
// "42" while removeUser(10) sends the number 10.
TEST_F(ORVSFacadesTest, EveryOperationMakesItsNativeCallWithTheArgumentsInOrder) {
  struct Case {
    const char* op;
    std::function<void()> call;
    const char* sent;
  };
  // Objects and lists cross as JSON text in a single string argument, which is why their quotes
  // are escaped: {"a", 1} arrives as "{\"a\":1}". Omitted parameters are still sent with their
  // defaults: RateIt() sends true, logEvent sends false for timed, and addMetric(4, 9) sends
  // 4,9,0,0. Log entries begin with the number of their type, 3 for an action, 2 for a note and 4
  // for an authorization. Their last two resource values are floating point, so 4 is sent as 4.0.
  const Case cases[] = {
      {"registerNewUser", [] { ORVSUsers::registerNewUser("42", 3); }, R"(ORVSUser_registerNewUser(["42",3]))"},
      {"getCurrentUser", [] { ORVSUsers::getCurrentUser(); }, "ORVSUser_getCurrentUser([])"},
      {"getAllUsers", [] { ORVSUsers::getAllUsers(); }, "ORVSUser_getAllUsers([])"},
      {"removeUser", [] { ORVSUsers::removeUser(10); }, "ORVSUser_removeUser([10])"},
      {"removeAllUsers", [] { ORVSUsers::removeAllUsers(); }, "ORVSUser_removeAllUsers([])"},
      {"authorizationUser", [] { ORVSUsers::authorizationUser("42"); }, R"(ORVSUser_authorizationUser(["42"]))"},
      {"logoutCurrentUser", [] { ORVSUsers::logoutCurrentUser(); }, "ORVSUser_logoutCurrentUser([])"},
      {"sendUserData", [] { ORVSUsers::sendUserData({{"a", 1}}); }, R"(ORVSUser_sendUserJsonData(["{\"a\":1}"]))"},
      {"markCheater", [] { ORVSUsers::markCheater(2, 1, "speed"); }, R"(ORVSUser_markCheater([2,1,"speed"]))"},
      {"loadProducts", [] { ORVSBank::loadProducts({"reals.100", "reals.500"}); },
       R"(ORVSBank_loadProducts(["[\"reals.100\",\"reals.500\"]"]))"},
      {"addPayment", [] { ORVSBank::addPayment("reals.100"); }, R"(ORVSBank_addPayment(["reals.100"]))"},
      {"restorePurched", [] { ORVSBank::restorePurched(); }, "ORVSBank_restorePurched([])"},
      {"closePayment", [] { ORVSBank::closePayment("t1", "reals.100"); }, R"(ORVSBank_closePayment(["t1","reals.100"]))"},
      {"samsungInstallOrUpdateIAP", [] { ORVSBank::samsungInstallOrUpdateIAP("https://u"); },
       R"(ORVSBank_samsungInstallOrUpdateIAP(["https://u"]))"},
      {"RateIt", [] { ORVSRate::RateIt(); }, "ORVSRate_RateIt([true])"},
      {"RateIt without feedback", [] { ORVSRate::RateIt(false); }, "ORVSRate_RateIt([false])"},
      {"isRateIt", [] { ORVSRate::isRateIt(); }, "ORVSRate_isRateIt([])"},
      {"ShowFeedBack", [] { ORVSRate::ShowFeedBack(); }, "ORVSRate_ShowFeedBack([])"},
      {"createEvent", [] { ORVSGoogleAnalytics::createEvent("first", "start", "level", -1); },
       R"(ORVS_sendGAEvent(["first","start","level",-1]))"},
      {"setNewScreenName", [] { ORVSGoogleAnalytics::setNewScreenName("shop"); }, R"(ORVS_sendGAScreen(["shop"]))"},
      {"createSocial", [] { ORVSGoogleAnalytics::createSocial("vk", "like", "post"); },
       R"(ORVS_sendGASocEvent(["vk","like","post"]))"},
      // The interval does not cross.
      {"createTiming", [] { ORVSGoogleAnalytics::createTiming("load", 1500, "map", "v1"); },
       R"(ORVS_sendGATimings(["load","map","v1"]))"},
      {"logEvent", [] { ORVSFlurry::logEvent("buy", {{"n", 2}}); }, R"(ORVS_sendFlurryEvent(["buy","{\"n\":2}",false]))"},
      {"logEvent timed", [] { ORVSFlurry::logEvent("buy", json::object(), true); },
       R"(ORVS_sendFlurryEvent(["buy","{}",true]))"},
      {"endTimedEvent", [] { ORVSFlurry::endTimedEvent("buy", {{"n", 2}}); },
       R"(ORVS_sendFlurryEndEvent(["buy","{\"n\":2}"]))"},
      {"notifyEvent", [] { ORVSAppsFlyer::notifyEvent("purchase", "3"); }, R"(ORVS_sendAFEvent(["purchase","3"]))"},
      {"trackAction", [] { ORVSMobileAppTracker::trackAction("open"); }, R"(ORVS_MATEvent(["open"]))"},
      {"showlet open", [] { ORVSShowlet::open("wall"); }, R"(ORVSShowlet_open(["wall"]))"},
      {"showlet load", [] { ORVSShowlet::load("wall"); }, R"(ORVSShowlet_load(["wall"]))"},
      {"showlet close", [] { ORVSShowlet::close("wall"); }, R"(ORVSShowlet_close(["wall"]))"},
      {"showlet release", [] { ORVSShowlet::release("wall"); }, R"(ORVSShowlet_release(["wall"]))"},
      {"showSupportView", [] { ORVSHarluneSupport::showSupportView(); }, "ORVS_openHarluneSupport([])"},
      {"support send", [] { ORVSSupport::send("a@b", "subj", "body"); }, R"(ORVSSupport_send(["a@b","subj","body"]))"},
      {"addMetric", [] { ORVSMetrics::addMetric(4, 9); }, "ORVSMetrics_addMetric([4,9,0,0])"},
      {"addMetric full", [] { ORVSMetrics::addMetric(4, 9, 3, 7); }, "ORVSMetrics_addMetric([4,9,3,7])"},
      {"createCode", [] { ORVSPromoCodes::createCode(2); }, "ORVSPromo_createCode([2])"},
      {"getAllCodes", [] { ORVSPromoCodes::getAllCodes(); }, "ORVSPromo_getAllCodes([])"},
      {"getDevice", [] { ORVSDevice::getDevice(); }, "ORVSDevice_getDevice([])"},
      {"getApplication", [] { ORVSApplication::getApplication(); }, "ORVSApplication_getApplication([])"},
      {"logservice add",
       [] { ORVSLogservice::add(ORVSLogservType(ORVSLogservType::kORVSLogservAction), 8, ORVSLogservResource(1, 2, 3.5, 4), "d"); },
       R"(ORVSLogservice_add([3,8,1,2,3.5,4.0,"d"]))"},
      {"addNote", [] { ORVSLogservice::addNote("note", 5); }, R"(ORVSLogservice_add([2,5,0,0,0.0,0.0,"note"]))"},
      {"addAuth", [] { ORVSLogservice::addAuth(6, "login"); }, R"(ORVSLogservice_add([4,6,0,0,0.0,0.0,"login"]))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    // Compares the whole list, so a second native call or a missing one fails the row just as a
    // wrong argument does.
    EXPECT_EQ(sentBy(c.call), Texts{c.sent});
  }
}

// Covers four ways of treating an answer: a status with error text, a strict boolean, JSON text
// whose parse error is caught, and JSON text whose parse error is thrown. A facade moved from one
// group to another would change what its callers have to handle.
TEST_F(ORVSFacadesTest, AnswersAreConvertedToTheirTypes) {
  // registerNewUser: "OK" or the answer's text as the error.
  service.answer("ORVSUser_registerNewUser", "OK");
  ResultData ok = ORVSUsers::registerNewUser("1", 1);
  EXPECT_EQ(ok.status, ResultStatuses::OK);
  EXPECT_FALSE(ok.error);
  service.answer("ORVSUser_registerNewUser", "slot taken");
  ResultData bad = ORVSUsers::registerNewUser("1", 1);
  EXPECT_EQ(bad.status, ResultStatuses::ERROR);
  EXPECT_EQ(bad.error, "slot taken");
  // No answer at all is neither "OK" nor an error text, and shows as status -1.
  service.answer("ORVSUser_registerNewUser", nullptr);
  EXPECT_EQ(ORVSUsers::registerNewUser("1", 1).status, -1);

  // Booleans: only a boolean true.
  struct B {
    json answer;
    bool result;
  };
  // The text "true" and the number 1 are in the list because a looser conversion would accept
  // them; here both have to give false. One answer is set for all four functions, so every facade
  // in the loop body is held to the same rule.
  for (const B& b : {B{true, true}, B{false, false}, B{"true", false}, B{1, false}, B{nullptr, false}}) {
    SCOPED_TRACE(b.answer.dump());
    for (const char* name : {"ORVSUser_removeUser", "ORVSUser_authorizationUser", "ORVSUser_sendUserJsonData",
                             "ORVSRate_isRateIt"})
      service.answer(name, b.answer);
    EXPECT_EQ(ORVSUsers::removeUser("1"), b.result);
    EXPECT_EQ(ORVSUsers::authorizationUser("1"), b.result);
    EXPECT_EQ(ORVSUsers::sendUserData(json::object()), b.result);
    EXPECT_EQ(ORVSRate::isRateIt(), b.result);
  }

  // User records: JSON text, none without an answer, none and a console
  // line for text that is not JSON.
  service.answer("ORVSUser_getCurrentUser", R"({"userId":7})");
  // The two ids differ in type on purpose: the number 1 and the text "2" have to come back as they
  // were sent, with no conversion to a common type.
  service.answer("ORVSUser_getAllUsers", R"([{"userId":1},{"userId":"2"}])");
  EXPECT_EQ(ORVSUsers::getCurrentUser(), json({{"userId", 7}}));
  EXPECT_EQ(ORVSUsers::getAllUsers(), json::parse(R"([{"userId":1},{"userId":"2"}])"));
  // A null answer and broken text both give an empty result, so a caller cannot tell them apart by
  // the return value; the console line for broken text is what separates them.
  service.answer("ORVSUser_getCurrentUser", nullptr);
  EXPECT_FALSE(ORVSUsers::getCurrentUser());
  service.answer("ORVSUser_getCurrentUser", "{oops");
  service.answer("ORVSUser_getAllUsers", "[1,");
  EXPECT_FALSE(ORVSUsers::getCurrentUser());
  EXPECT_FALSE(ORVSUsers::getAllUsers());
  // The message puts the raw answer between square brackets, so the broken list "[1," shows up as
  // "[[1,]".
  EXPECT_TRUE(console.contains("ERROR parsing JSON from current user! [{oops]"));
  EXPECT_TRUE(console.contains("ERROR parsing JSON from users! [[1,]"));

  // Device and application: the parse error reaches the caller.
  service.answer("ORVSDevice_getDevice", R"({"model":"X"})");
  EXPECT_EQ(ORVSDevice::getDevice(), json({{"model", "X"}}));
  service.answer("ORVSDevice_getDevice", "not json");
  // Unlike the user records, broken text here raises JsonError, so a caller has to be ready to
  // catch it. Only a null answer gives an empty result.
  EXPECT_THROW(ORVSDevice::getDevice(), vorn::platform::JsonError);
  service.answer("ORVSApplication_getApplication", "{");
  EXPECT_THROW(ORVSApplication::getApplication(), vorn::platform::JsonError);
  service.answer("ORVSApplication_getApplication", nullptr);
  EXPECT_FALSE(ORVSApplication::getApplication());
}

// Each row goes through the same steps: the initial text, one native call on the change, then the
// new text from the getter. The first step holds only because the fixture resets the facades after
// each test.
TEST_F(ORVSFacadesTest, SettableTextsKeepTheirValueAndSendItUnderTheirWireName) {
  // The wire name is spelled out for each row because it cannot be derived from the method name:
  // setFeedBackTitle sends "_FeedBackTitle" with a capital F, while setErrorButton sends
  // "errorButtonTitle" with no underscore.
  struct Case {
    std::function<std::string()> get;
    std::function<void(const std::string&)> set;
    const char* call;
    const char* wire;
    const char* initial;
  };
  const Case cases[] = {
      {ORVSRate::alertTitle, ORVSRate::setAlertTitle, "ORVSRate_ChangeParams", "_alertTitle",
       "If you like our game, please rate it or send feedback."},
      {ORVSRate::alertRateButton, ORVSRate::setAlertRateButton, "ORVSRate_ChangeParams", "_alertRateButton", "Rate Now"},
      {ORVSRate::alertFeedbackButton, ORVSRate::setAlertFeedbackButton, "ORVSRate_ChangeParams",
       "_alertFeedbackButton", "Send Feedback"},
      {ORVSRate::alertCancelButton, ORVSRate::setAlertCancelButton, "ORVSRate_ChangeParams", "_alertCancelButton",
       "No, Thanks"},
      {ORVSRate::feedBackTitle, ORVSRate::setFeedBackTitle, "ORVSRate_ChangeParams", "_FeedBackTitle",
       "If you have any questions and/or problems, don't hesitate to contact us. Thank you."},
      {ORVSRate::feedBackEmailTitle, ORVSRate::setFeedBackEmailTitle, "ORVSRate_ChangeParams", "_FeedBackEmailTitle",
       "Email:"},
      {ORVSRate::feedBackSubjectTitle, ORVSRate::setFeedBackSubjectTitle, "ORVSRate_ChangeParams",
       "_FeedBackSubjectTitle", "Subject:"},
      {ORVSRate::feedBackBodyTitle, ORVSRate::setFeedBackBodyTitle, "ORVSRate_ChangeParams", "_FeedBackBodyTitle",
       "Body:"},
      {ORVSRate::feedBackSendButton, ORVSRate::setFeedBackSendButton, "ORVSRate_ChangeParams", "_FeedBackSendButton",
       "Send"},
      {ORVSRate::rateURL, ORVSRate::setRateURL, "ORVSRate_ChangeParams", "_rateURL", ""},
      {ORVSShowlet::title, ORVSShowlet::setTitle, "ORVSShowlet_changeParams", "_title", "More Games"},
      {ORVSShowlet::backButtonTitle, ORVSShowlet::setBackButtonTitle, "ORVSShowlet_changeParams", "_backButtonTitle",
       "Back"},
      {ORVSHarluneSupport::errorTitle, ORVSHarluneSupport::setErrorTitle, "ORVS_changeHarluneSupportParams",
       "errorTitle", "Connection error"},
      {ORVSHarluneSupport::errorMessage, ORVSHarluneSupport::setErrorMessage, "ORVS_changeHarluneSupportParams",
       "errorMessage", "Unable to load support page. Check Your internet connection."},
      {ORVSHarluneSupport::errorButton, ORVSHarluneSupport::setErrorButton, "ORVS_changeHarluneSupportParams",
       "errorButtonTitle", "OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    EXPECT_EQ(c.get(), c.initial);
    // For the first row the expected text comes to ORVSRate_ChangeParams(["_alertTitle","new
    // text"]): name and value travel as two strings in one call.
    EXPECT_EQ(sentBy([&] { c.set("new text"); }), Texts{std::string(c.call) + "([\"" + c.wire + "\",\"new text\"])"});
    EXPECT_EQ(c.get(), "new text");
  }
  // This setting is a bool on this side but crosses as the text "YES" or "NO", not as a JSON
  // boolean, so it has its own checks outside the table.
  EXPECT_FALSE(ORVSRate::feedBackSubject());
  EXPECT_EQ(sentBy([] { ORVSRate::setFeedBackSubject(true); }), Texts{R"(ORVSRate_ChangeParams(["_FeedBackSubject","YES"]))"});
  EXPECT_TRUE(ORVSRate::feedBackSubject());
  EXPECT_EQ(sentBy([] { ORVSRate::setFeedBackSubject(false); }), Texts{R"(ORVSRate_ChangeParams(["_FeedBackSubject","NO"]))"});
}

TEST_F(ORVSFacadesTest, WithoutAServiceEveryOperationAnswersNothing) {
  // Takes the bridge back to its state before init while the scripted native side stays in place,
  // so a call that still got through would be recorded.
  ORVService::resetForTesting();
  EXPECT_EQ(ORVSUsers::registerNewUser("1", 1).status, ResultStatuses::ERROR);
  EXPECT_FALSE(ORVSUsers::getAllUsers());
  EXPECT_FALSE(ORVSUsers::authorizationUser("1"));
  // The setter stores the value even though nothing can be sent, so the getter answers with the
  // new text while the native side has not heard of it.
  ORVSRate::setAlertTitle("kept");
  EXPECT_EQ(ORVSRate::alertTitle(), "kept");
  EXPECT_TRUE(service.calls().empty());
  // The console line carries the native function's name, which tells which operation was tried too
  // early.
  EXPECT_TRUE(console.contains("ORVService: no game service to call ORVSUser_registerNewUser"));
}

TEST_F(ORVSFacadesTest, APushNotificationsJsonFormCarriesAllSixFieldsAndReadsBack) {
  ORVSPushNotification n;
  EXPECT_EQ(n.sound, "Default");
  EXPECT_EQ(n.badgeNumber, 1);
  // The default date is read from the loop's calendar clock, which lets the test compare it
  // exactly.
  EXPECT_EQ(n.date, static_cast<double>(loop.calendarTime()));
  n.title = "Gift";
  n.ref = "g1";
  n.badgeNumber = 3;
  n.date = 1700000000000;
  n.data = {{"kind", "gift"}};
  json j = json::parse(n.description());
  // Both sides are parsed, so the order of the keys does not matter. The date is held as a double
  // and is therefore written with a decimal point.
  EXPECT_EQ(j, json::parse(R"({"title":"Gift","sound":"Default","ref":"g1","date":1700000000000.0,"badgeNumber":3,
                              "data":{"kind":"gift"}})"));
  ORVSPushNotification back;
  back.fromJSON(n.description());
  EXPECT_EQ(back.toJSON(), n.toJSON());
  // fromJSON sets absent fields to their defaults and does not keep the old values: the badge
  // number was 3 after the first read and is 1 after this one.
  back.fromJSON(R"({"title":"Only"})");
  EXPECT_EQ(back.title, "Only");
  EXPECT_EQ(back.sound, "Default");
  EXPECT_EQ(back.badgeNumber, 1);
}
