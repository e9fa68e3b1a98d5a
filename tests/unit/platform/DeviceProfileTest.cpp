/*
 * Checks how a JSON device profile is read, which errors a bad one gives, and how its extension
 * tables answer calls in place of native code. A profile is parsed first, then registered as
 * native halves, and only then are extension contexts created and called. An entry can return a
 * value, send status events after a delay, or do both, and it can choose by the first argument.
 * Events travel through the fixture's loop, whose clock the tests move by hand. Registered halves,
 * the call log and the application's device facts are shared state that the tests reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/desktop/DeviceProfile.h"
#include "platform/desktop/ProfileNativeHalf.h"
#include "platform/values/Json.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using namespace vorn::platform::desktop;
using nlohmann::json;

namespace {

// Contains the forms a call entry can take: a bare value, a list of status events and an explicit
// result. The delayed event stands before the immediate one, so that delivery by time differs from
// the order in the list.
const char* kTablet = R"({
  "screen": {"width": 2560, "height": 1600, "dpi": 320.5},
  "manufacturer": "Desktop Linux",
  "description": "a tablet that answers the service",
  "extensions": {
    "ru.larvo.games.ORVService": {
      "calls": {
        "ORVS_isSupported": true,
        "ORVS_getAllUsers": "[{\"userId\":\"1\"}]",
        "ORVS_LoadData": {"status": [
          {"code": "loadServerDataDidFinished", "level": {"googleId": "g1"}, "delayMs": 500},
          {"code": "early"}
        ]},
        "ORVS_literal": {"result": {"result": 1}}
      },
      "default": false
    }
  }
})";

}  // namespace

TEST(DeviceProfile, ReadsScreenManufacturerAndTheExtensionTables) {
  auto p = DeviceProfile::parse(kTablet, "tablet.json");
  EXPECT_EQ(p.screenWidth, 2560);
  EXPECT_EQ(p.screenHeight, 1600);
  EXPECT_DOUBLE_EQ(p.screenDpi, 320.5);
  EXPECT_EQ(p.manufacturer, "Desktop Linux");
  ASSERT_EQ(p.extensions.count("ru.larvo.games.ORVService"), 1u);
  const auto& ext = p.extensions.at("ru.larvo.games.ORVService");
  EXPECT_EQ(ext.defaultResult, json(false));
  // A bare value in the table is short for an entry that has only a result.
  EXPECT_EQ(ext.calls.at("ORVS_isSupported").result, json(true));
  EXPECT_TRUE(ext.calls.at("ORVS_isSupported").status.empty());
  // This result is a text that happens to contain JSON. It stays a string and is not parsed into a
  // list.
  EXPECT_EQ(ext.calls.at("ORVS_getAllUsers").result, json("[{\"userId\":\"1\"}]"));
  // An object in the table is read as an entry, so returning an object takes the explicit form:
  // the outer "result" is the field and the inner one belongs to the answer.
  EXPECT_EQ(ext.calls.at("ORVS_literal").result, json({{"result", 1}}));
  const auto& load = ext.calls.at("ORVS_LoadData");
  // An entry with only status events returns null.
  EXPECT_TRUE(load.result.is_null());
  ASSERT_EQ(load.status.size(), 2u);
  EXPECT_EQ(load.status[0].code, "loadServerDataDidFinished");
  // A level written as an object is kept as compact JSON text; one left out becomes an empty text,
  // and a missing delay becomes 0.
  EXPECT_EQ(load.status[0].level, R"({"googleId":"g1"})");
  EXPECT_EQ(load.status[0].delayMs, 500);
  EXPECT_EQ(load.status[1].level, "");
  EXPECT_EQ(load.status[1].delayMs, 0);

  // An empty object is a valid profile: each field has a default and the extension table stays
  // empty.
  auto defaults = DeviceProfile::parse("{}", "empty.json");
  EXPECT_EQ(defaults.screenWidth, 1920);
  EXPECT_EQ(defaults.screenHeight, 1080);
  EXPECT_EQ(defaults.screenDpi, 320);
  EXPECT_EQ(defaults.manufacturer, "Android Linux");
  EXPECT_TRUE(defaults.extensions.empty());
}

TEST(DeviceProfile, BadInputNamesTheFileAndTheField) {
  struct Case {
    std::string text;
    std::string message;
  };
  // 200 brackets inside the enclosing object nest 201 levels deep, past the limit of 128. They are
  // closed again below, so depth is the only thing wrong with that input.
  std::string deep(200, '[');
  // Each message leads from the file name through the path of the field to the rule it breaks.
  // Limits are tried just outside their edge, such as 8193 against 8192 and 59.9 against 60. The
  // delay 18446744073709551615 is the largest unsigned 64-bit number; it would turn into -1 in a
  // signed one, and it must be refused as out of range and not wrap.
  const Case cases[] = {
      {"{\"screen\": ", "p.json: not valid JSON: unexpected end of input; expected '[', '{', or a literal at line 1, column 12"},
      {"[1]", "p.json: must be an object"},
      {R"({"screen": {"dpi": 1e400}})", "p.json: not valid JSON: number overflow parsing '1e400'"},
      {R"({"screen": []})", "p.json: screen: must be an object"},
      {R"({"screen": {"width": -5}})", "p.json: screen.width: must be between 1 and 8192"},
      {R"({"screen": {"width": 8193}})", "p.json: screen.width: must be between 1 and 8192"},
      {R"({"screen": {"height": 100000}})", "p.json: screen.height: must be between 1 and 8192"},
      // 16 GiB of pixels at four bytes each.
      {R"({"screen": {"width": 65536, "height": 65536}})", "p.json: screen.width: must be between 1 and 8192"},
      {R"({"screen": {"dpi": 59.9}})", "p.json: screen.dpi: must be between 60 and 1000 dots per inch"},
      {R"({"screen": {"dpi": 1e6}})", "p.json: screen.dpi: must be between 60 and 1000 dots per inch"},
      {R"({"acounts": []})", "p.json: unknown field \"acounts\" (known: "},
      {R"({"description": 1})", "p.json: description: must be a text"},
      {R"({"extensions": {"a.b": {"startStatus": {}}}})", "p.json: extensions[\"a.b\"].startStatus: must be a list"},
      {R"({"extensions": {"a.b": {"startStatus": [{"code": "c", "delayMs": -2}]}}})",
       "p.json: extensions[\"a.b\"].startStatus[0].delayMs: must be between 0 and 86400000"},
      {R"({"extensions": {"a.b": {"calls": {"X": {"byFirstArg": []}}}}})",
       "p.json: extensions[\"a.b\"].calls[\"X\"].byFirstArg: must be an object"},
      {R"({"extensions": {"a.b": {"calls": {"X": {"byFirstArg": {"k": {"status": [{}]}}}}}}})",
       "p.json: extensions[\"a.b\"].calls[\"X\"].byFirstArg[\"k\"].status[0]: missing field \"code\""},
      {R"({"extensions": {"a.b": {"calls": {"X": {"byFirstArg": {"k": {"result": 1, "byFirstArg": {}}}}}}}})",
       "p.json: extensions[\"a.b\"].calls[\"X\"].byFirstArg[\"k\"]: unknown field \"byFirstArg\""},
      {R"({"screen": {"height": 720.5}})", "p.json: screen.height: must be a whole number of pixels"},
      {R"({"screen": {"dpi": 0}})", "p.json: screen.dpi: must be between 60 and 1000 dots per inch"},
      {R"({"screen": {"dpi": "320"}})", "p.json: screen.dpi: must be a number"},
      {R"({"screen": {"dpl": 320}})", "p.json: screen: unknown field \"dpl\""},
      {R"({"manufacturer": 7})", "p.json: manufacturer: must be a text"},
      {R"({"extensions": []})", "p.json: extensions: must be an object"},
      {R"({"extensions": {"": {}}})", "p.json: extensions: an extension id is empty"},
      {R"({"extensions": {"a.b": {"cals": {}}}})", "p.json: extensions[\"a.b\"]: unknown field \"cals\""},
      {R"({"extensions": {"a.b": {"calls": 1}}})", "p.json: extensions[\"a.b\"].calls: must be an object"},
      {R"({"extensions": {"a.b": {"calls": {"X": {"status": {}}}}}})",
       "p.json: extensions[\"a.b\"].calls[\"X\"].status: must be a list"},
      {R"({"extensions": {"a.b": {"calls": {"X": {"result": 1, "statuz": []}}}}})",
       "p.json: extensions[\"a.b\"].calls[\"X\"]: unknown field \"statuz\""},
      {R"({"extensions": {"a.b": {"calls": {"X": {"status": [{"level": ""}]}}}}})",
       "p.json: extensions[\"a.b\"].calls[\"X\"].status[0]: missing field \"code\""},
      {R"({"extensions": {"a.b": {"calls": {"X": {"status": [{"code": "c", "delayMs": -1}]}}}}})",
       "p.json: extensions[\"a.b\"].calls[\"X\"].status[0].delayMs: must be between 0 and 86400000"},
      {R"({"extensions": {"a.b": {"calls": {"X": {"status": [{"code": "c", "delayMs": 18446744073709551615}]}}}}})",
       "status[0].delayMs: must be between 0 and 86400000"},
      {R"({"extensions": {"a.b": {"calls": {"X": {"status": [{"code": "c", "delayMs": 1.5}]}}}}})",
       "status[0].delayMs: must be a whole number of milliseconds"},
      {"{\"x\": " + deep + std::string(200, ']') + "}", "p.json: nested deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      DeviceProfile::parse(c.text, "p.json");
      // Reached only if the bad input was accepted. It records the failure without stopping, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const DeviceProfileError& e) {
      // The expected text may be just a part of the message. An exception of another type is not
      // caught here and fails the test.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }

  vorn::test::TempDir dir;
  try {
    DeviceProfile::load((dir / "missing.json").string());
    ADD_FAILURE() << "accepted";
  } catch (const DeviceProfileError& e) {
    // rfind() with position 0 can match only at the start, so this tests the beginning of the
    // message and leaves the rest of it open.
    EXPECT_EQ(std::string(e.what()).rfind((dir / "missing.json").string() + ": cannot read the device profile", 0), 0u)
        << e.what();
  }
}

// Creates contexts from profile tables on a loop with a controllable clock and notes each status
// event as it arrives.
class ProfileHalfTest : public vorn::test::LoopTest {
 protected:
  // Halves and the call log are set through static functions and outlive a test, so they are taken
  // back here, also when an assertion ended the test early.
  ~ProfileHalfTest() override {
    for (const char* id : {kGameServiceExtensionId, kSocialExtensionId, "test.profile.Extra"})
      ExtensionContext::unregisterNativeHalf(id);
    ExtensionContext::setCallLog("");
  }
  // Writes each event as code|level@time, so one comparison covers content, order and moment; an
  // event without a level and without a delay reads "early|@0". The handles are kept in the
  // fixture for the length of the test.
  void watch(ExtensionContext& ctx) {
    handles_.push_back(ctx.listen<StatusEvent>(StatusEvent::STATUS, [this](StatusEvent& e) {
      seen_.push_back(e.code + "|" + e.level + "@" + std::to_string(loop.now()));
    }));
  }
  std::vector<std::string> seen_;
  std::vector<ListenerHandle> handles_;
};

TEST_F(ProfileHalfTest, AnswersFromTheTableAndSendsStatusEventsAfterTheirDelays) {
  registerProfileHalves(DeviceProfile::parse(kTablet, "tablet.json"));
  auto service = ExtensionContext::createExtensionContext(kGameServiceExtensionId);
  ASSERT_NE(service, nullptr);
  watch(*service);
  EXPECT_EQ(service->call("ORVS_isSupported"), json(true));
  // A call the table does not list gets the extension's default answer, here false.
  EXPECT_EQ(service->call("ORVS_notInTheTable", {1}), json(false));

  // Events are not sent from within the call. Even one without a delay waits for the loop, so the
  // caller has its answer before any listener runs.
  EXPECT_TRUE(service->call("ORVS_LoadData").is_null());
  EXPECT_TRUE(seen_.empty());
  loop.drain();
  // The event listed second arrives first, because its delay is 0 and the other one's is 500.
  EXPECT_EQ(seen_, std::vector<std::string>{"early|@0"});
  // Stops one millisecond short of the delay to show that the event is not early; the next step
  // lands on it exactly.
  loop.advance(499);
  EXPECT_EQ(seen_.size(), 1u);
  loop.advance(1);
  EXPECT_EQ(seen_, (std::vector<std::string>{"early|@0", R"(loadServerDataDidFinished|{"googleId":"g1"}@500)"}));

  // The profile leaves the social extension out: it still exists and answers null.
  auto social = ExtensionContext::createExtensionContext(kSocialExtensionId);
  ASSERT_NE(social, nullptr);
  EXPECT_TRUE(social->call("QES_init").is_null());
  // Only the two known extensions exist without being in the profile. Any other id has no native
  // half, and no context is created for it.
  EXPECT_EQ(ExtensionContext::createExtensionContext("test.profile.Extra"), nullptr);
}

TEST_F(ProfileHalfTest, AnswersByTheFirstArgumentAndSendsStartEventsWithoutACall) {
  registerProfileHalves(DeviceProfile::parse(R"({"extensions": {"com.tevo.QeSocial": {
    "startStatus": [{"code": "ready"}, {"code": "late", "level": {"n": 1}, "delayMs": 100}],
    "calls": {
      "QES_googlePlusGetIdentificationToken": {
        "byFirstArg": {
          "one@example.org": {"status": [{"code": "googlePlusIdentificationToken", "level": {"token": "t1"}}]},
          "6": {"result": "six"}
        },
        "status": [{"code": "googlePlusIdentificationToken", "level": {"token": null}}]
      }
    }}}})", "p.json"));
  auto social = ExtensionContext::createExtensionContext(kSocialExtensionId);
  // The start event without a delay waits for the loop, so a listener attached right after the
  // creation still hears it.
  watch(*social);
  loop.drain();
  EXPECT_EQ(seen_, std::vector<std::string>{"ready|@0"}) << "sent once the context exists, without a call";

  seen_.clear();
  social->call("QES_googlePlusGetIdentificationToken", {"one@example.org", "client"});
  // An argument that is not a key of byFirstArg falls back to the status list of the entry itself,
  // whose token is null.
  social->call("QES_googlePlusGetIdentificationToken", {"nobody@example.org", "client"});
  EXPECT_EQ(social->call("QES_googlePlusGetIdentificationToken", {6}), json("six")) << "a number as its JSON text";
  EXPECT_TRUE(social->call("QES_googlePlusGetIdentificationToken").is_null()) << "no argument: the entry's own answer";
  // Draining did not move the clock, so the events of these calls arrive at 0 and the delayed
  // start event at 100.
  loop.advance(100);
  // Four calls give three token events: the listed address gets its own, the unknown address and
  // the call without arguments get the general one. The call with 6 has a result but no status
  // list, so it sends nothing.
  EXPECT_EQ(seen_, (std::vector<std::string>{R"(googlePlusIdentificationToken|{"token":"t1"}@0)",
                                             R"(googlePlusIdentificationToken|{"token":null}@0)",
                                             R"(googlePlusIdentificationToken|{"token":null}@0)",
                                             R"(late|{"n":1}@100)"}));
}

TEST_F(ProfileHalfTest, DisposingTheContextCancelsStatusEventsStillWaiting) {
  registerProfileHalves(DeviceProfile::parse(kTablet, "tablet.json"));
  auto service = ExtensionContext::createExtensionContext(kGameServiceExtensionId);
  watch(*service);
  service->call("ORVS_LoadData");
  // Both events of the call are still waiting at this point, the one without a delay included.
  service->dispose();
  // Goes well past the longest delay of 500, so an event that had survived would have been heard.
  loop.advance(1000);
  EXPECT_TRUE(seen_.empty());
  // No timer may stay behind either, since it would fire for a context that has been disposed.
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(ProfileHalfTest, TheServiceSecretNeverReachesTheCallLog) {
  vorn::test::TempDir dir;
  registerProfileHalves(DeviceProfile::parse(R"({"extensions": {"test.profile.Extra": {"default": 1}}})", "p.json"));
  ASSERT_TRUE(ExtensionContext::setCallLog((dir / "calls.jsonl").string()));
  auto service = ExtensionContext::createExtensionContext(kGameServiceExtensionId);
  // The profile has no table for this extension, so the call answers null. It is still logged,
  // with its second argument replaced and the other two kept as they were passed.
  service->call("ORVS_ServiceInit", {92, "TestSecret0000000000000000000000", "{}"});
  auto extra = ExtensionContext::createExtensionContext("test.profile.Extra");
  EXPECT_EQ(extra->call("anything"), json(1));
  std::string text = vorn::test::readFile(dir / "calls.jsonl");
  // Comparing the whole file, and not searching it, also shows that the hidden argument appears
  // nowhere else. Each call is one JSON object on a line of its own, in the order of the calls.
  EXPECT_EQ(text,
            "{\"ext\":\"ru.larvo.games.ORVService\",\"call\":\"ORVS_ServiceInit\",\"args\":[92,\"<redacted>\",\"{}\"],"
            "\"result\":null}\n"
            "{\"ext\":\"test.profile.Extra\",\"call\":\"anything\",\"args\":[],\"result\":1}\n");
}

TEST_F(ProfileHalfTest, InstallingAProfileSetsTheApplicationsDeviceFacts) {
  auto& app = Application::instance();
  // The application is one object for the process, so facts from an earlier test are cleared
  // before the profile is installed, and those of the profile are cleared at the end.
  app.resetForTesting();
  installDeviceProfile(DeviceProfile::parse(kTablet, "tablet.json"));
  EXPECT_EQ(app.screenDpi(), 320.5);
  EXPECT_EQ(app.manufacturer(), "Desktop Linux");
  // The fraction of the dpi survives into the text. 320.5 is exact in binary, so the plain
  // comparison above is sound.
  EXPECT_TRUE(app.capabilities().ends_with("&DP=320.5"));
  // The space in the manufacturer is percent-encoded. The search includes the separators on both
  // sides, so a longer value would not match.
  EXPECT_NE(app.capabilities().find("&M=Desktop%20Linux&R=2560x1600&"), std::string::npos);
  // Installing registers the native halves as well: the social extension can be created although
  // the profile does not mention it.
  EXPECT_NE(ExtensionContext::createExtensionContext(kSocialExtensionId), nullptr);
  app.resetForTesting();
}

// Loads the profiles kept with the sources, so an edit that breaks their format or their answers
// fails here.
TEST(DeviceProfile, TheExampleProfilesDescribeAPhoneWithTheServiceAndATabletWithout) {
  auto dir = std::string(VORN_SOURCE_DIR) + "/examples/profiles/";
  auto phone = DeviceProfile::load(dir + "phone.json");
  EXPECT_EQ(phone.screenWidth, 1920);
  EXPECT_EQ(phone.screenHeight, 1080);
  EXPECT_EQ(phone.screenDpi, 320);
  const auto& service = phone.extensions.at(kGameServiceExtensionId);
  EXPECT_EQ(service.calls.at("ORVS_isSupported").result, json(true));
  EXPECT_EQ(service.calls.at("ORVSBank_loadProducts").status.at(0).code, "loadingPaymentsResponce");
  const auto& social = phone.extensions.at(kSocialExtensionId);
  EXPECT_EQ(social.calls.at("QES_googleGetAccounts").result.size(), 2u);
  const auto& token = social.calls.at("QES_googlePlusGetIdentificationToken");
  for (const auto& account : social.calls.at("QES_googleGetAccounts").result) {
    SCOPED_TRACE(account.dump());
    // Ties two tables together: each account the phone reports must have a token entry of its own,
    // and at() throws if one is missing. An account added to only one of the tables therefore
    // fails the test.
    const auto& entry = token.byFirstArg.at(account.get<std::string>());
    ASSERT_EQ(entry.status.size(), 1u);
    // The level is stored as JSON text, so the token is looked for as a piece of that text, with
    // only the start of its value fixed.
    EXPECT_NE(entry.status[0].level.find("\"token\":\"phone-id-token-"), std::string::npos);
  }

  auto tablet = DeviceProfile::load(dir + "tablet.json");
  EXPECT_EQ(tablet.screenWidth, 2048);
  EXPECT_EQ(tablet.screenHeight, 1536);
  EXPECT_EQ(tablet.screenDpi, 264);
  // The tablet answers these calls with false and an empty list, which differ from the null an
  // extension without a table gives.
  EXPECT_EQ(tablet.extensions.at(kGameServiceExtensionId).calls.at("ORVS_isSupported").result, json(false));
  EXPECT_EQ(tablet.extensions.at(kSocialExtensionId).calls.at("QES_googleGetAccounts").result, json::array());
}
