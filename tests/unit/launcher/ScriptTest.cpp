/*
 * Checks how JSON text becomes a list of launcher script steps and how bad text is refused.
 * Script::parse takes the text and a file name and returns the steps in array order; on a fault it
 * throws ScriptError, whose message carries the file name and, where one step is to blame, its
 * number. The tests therefore compare either step fields or a part of what(). Script::load starts
 * from a path and reports an unreadable file with the same error type. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScriptRunner.h"
#include "platform/app/KeyboardEvent.h"

using vorn::launcher::Script;
using vorn::launcher::ScriptError;
using vorn::launcher::ScriptStep;
using Kind = ScriptStep::Kind;

// The checks address steps by their place in the array, so a step inserted in the middle shifts
// the indexes after it as well as the count of 14.
TEST(Script, ReadsEveryKindOfStep) {
  auto steps = Script::parse(R"js([
    {"waitFor": "VornMobileApp.initApp()", "timeout": 2500},
    {"sleep": 150},
    {"key": "back"}, {"key": "menu"}, {"key": "search"},
    {"tap": [10, 20.5]},
    {"tapOn": "MaintanceScreen"},
    {"type": "Ник"},
    {"screenshot": "sign-in_1"},
    {"deactivate": true}, {"activate": true},
    {"invoke": {"reason": "notification", "arguments": ["a", 1, {"b": null}]}},
    {"invoke": {"reason": "login"}},
    {"exit": 7}
  ])js",
                             "s.json");
  ASSERT_EQ(steps.size(), 14u);
  EXPECT_EQ(steps[0].kind, Kind::WaitFor);
  EXPECT_EQ(steps[0].text, "VornMobileApp.initApp()");
  EXPECT_EQ(steps[0].timeoutMs, 2500);
  EXPECT_EQ(steps[1].ms, 150);
  // The 150 of a sleep goes into ms and must not show up as a timeout.
  EXPECT_FALSE(steps[1].timeoutMs);
  EXPECT_EQ(steps[2].keyCode, vorn::platform::KeyboardEvent::BACK);
  EXPECT_EQ(steps[3].keyCode, vorn::platform::KeyboardEvent::MENU);
  EXPECT_EQ(steps[4].keyCode, vorn::platform::KeyboardEvent::SEARCH);
  EXPECT_EQ(steps[5].x, 10);
  EXPECT_EQ(steps[5].y, 20.5);
  EXPECT_EQ(steps[6].text, "MaintanceScreen");
  EXPECT_EQ(steps[7].text, "Ник");
  EXPECT_EQ(steps[8].text, "sign-in_1");
  EXPECT_EQ(steps[9].kind, Kind::Deactivate);
  EXPECT_EQ(steps[10].kind, Kind::Activate);
  EXPECT_EQ(steps[11].text, "notification");
  EXPECT_EQ(steps[11].arguments.dump(), R"(["a",1,{"b":null}])");
  // An invoke without "arguments" gets an empty JSON array; a null would compare unequal here.
  EXPECT_EQ(steps[12].arguments, nlohmann::json::array());
  EXPECT_EQ(steps[13].status, 7);
  EXPECT_EQ(steps[0].describe(0), "step 1 (waitFor \"VornMobileApp.initApp()\")");
  // describe takes the zero-based index and prints it one-based, so 5 reads as step 6. The whole
  // number 10 prints as 10.0 because coordinates are kept as floating point.
  EXPECT_EQ(steps[5].describe(5), "step 6 (tap [10.0,20.5])");
  EXPECT_TRUE(Script::usesScreenshots(steps));
  EXPECT_TRUE(Script::parse("[]", "e.json").empty());
}

TEST(Script, RefusesBadScriptsNamingTheStep) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each message is only a part to be found in what(), which is why later rows leave out the file
  // and step prefix. Steps count from 1: in the row with a bare 3, the fault sits at index 1 and
  // is reported as step 2.
  const Case cases[] = {
      {"", "s.json: not valid JSON: unexpected end of input"},
      {R"({"sleep": 1})", "s.json: a script is a JSON array of steps"},
      {R"([{"sleep": 1}, 3])", "s.json: step 2: must be an object"},
      {R"([{}])", "s.json: step 1: no step in the object"},
      {R"([{"jump": 1}])", "s.json: step 1: unknown step \"jump\""},
      {R"([{"sleep": 1, "key": "back"}])", "s.json: step 1: one step per object"},
      {R"([{"sleep": -1}])", "s.json: step 1: \"sleep\" must be between 0 and"},
      {R"([{"sleep": "10"}])", "s.json: step 1: \"sleep\" must be a number of milliseconds"},
      {R"([{"sleep": 1e300}])", "must be between 0 and"},
      {R"([{"key": "home"}])", "\"key\" must be one of back, menu, search"},
      {R"([{"tap": [1]}])", "\"tap\" must be [X, Y]"},
      {R"([{"tap": [1, "2"]}])", "\"tap\" must be [X, Y]"},
      {R"([{"tap": [-1, 2]}])", "\"tap\" must be [X, Y]"},
      {R"([{"waitFor": ""}])", "\"waitFor\" must not be empty"},
      {R"([{"tapOn": 5}])", "\"tapOn\" must be a text"},
      {R"([{"screenshot": "../escape"}])", "\"screenshot\" must be a plain file name"},
      {R"([{"screenshot": "a/b"}])", "\"screenshot\" must be a plain file name"},
      {R"([{"screenshot": ".hidden"}])", "\"screenshot\" must be a plain file name"},
      {R"([{"deactivate": false}])", "\"deactivate\" must be true"},
      {R"([{"invoke": "x"}])", "\"invoke\" must be"},
      {R"([{"invoke": {"arguments": []}}])", "\"invoke\" needs a \"reason\""},
      {R"([{"invoke": {"reason": "r", "arguments": 1}}])", "\"arguments\" must be a list"},
      {R"([{"invoke": {"reason": "r", "extra": 1}}])", "unknown field \"extra\""},
      {R"([{"exit": 256}])", "\"exit\" must be a status from 0 to 255"},
      {R"([{"sleep": 5, "timeout": 10}])", "\"timeout\" belongs to waitFor and tapOn only"},
      {R"([{"waitFor": "x", "timeout": "soon"}])", "\"timeout\" must be a number"},
  };
  for (const auto& c : cases) {
    try {
      Script::parse(c.text, "s.json");
      // Reached only when parse returned. It records the failure without leaving the loop, so the
      // remaining rows still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << " -> " << e.what();
    }
  }
}

TEST(Script, NestingIsBounded) {
  // The brackets balance and "arguments" is a list as required, so the depth of 200 is the only
  // reason left for a refusal.
  std::string deep = R"([{"invoke": {"reason": "r", "arguments": )" + std::string(200, '[') + std::string(200, ']') +
                     "}}]";
  EXPECT_THROW(Script::parse(deep, "deep.json"), ScriptError);
}

TEST(Script, LoadNamesAMissingFile) {
  try {
    Script::load("/nonexistent/script.json");
    // Without this a load that returned normally would pass, since the check sits in the handler.
    FAIL();
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/script.json: cannot read the script"), std::string::npos);
  }
}
