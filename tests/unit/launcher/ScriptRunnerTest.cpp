#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ConsoleFeed.h"
#include "ScriptRunner.h"
#include "platform/app/Application.h"
#include "platform/app/KeyboardEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/log/DebugConsole.h"
#include "support/TestSupport.h"

using namespace vorn;
using platform::DebugConsole;

namespace {

class ScriptRunnerTest : public test::LoopTest {
 protected:
  ~ScriptRunnerTest() override { platform::Application::instance().resetForTesting(); }

  std::shared_ptr<launcher::ScriptRunner> start(const std::string& script) {
    launcher::ScriptRunner::Host host;
    host.stage = stage.get();
    host.key = [this](std::uint32_t code) { keys.push_back(code); };
    host.screenshot = [this](const std::string& name) {
      if (name == "unwritable") throw std::runtime_error("disk full");
      shots.push_back(name);
    };
    host.finish = [this](int status, const std::string& why) {
      ended = status;
      reason = why;
    };
    // The launcher keeps its runner for the whole run; so does the fixture.
    runner = launcher::ScriptRunner::create(loop, feed, launcher::Script::parse(script, "t.json"), std::move(host));
    runner->start();
    return runner;
  }

  std::shared_ptr<platform::Sprite> box(const std::string& name, double x, double y, double w, double h) {
    auto s = std::make_shared<platform::Sprite>();
    s->setName(name);
    s->graphics().beginFill(0x336699);
    s->graphics().drawRect(0, 0, w, h);
    s->setX(x);
    s->setY(y);
    return s;
  }

  std::shared_ptr<platform::Stage> stage = std::make_shared<platform::Stage>(400, 300);
  launcher::ConsoleFeed feed{loop};
  std::shared_ptr<launcher::ScriptRunner> runner;
  std::vector<std::uint32_t> keys;
  std::vector<std::string> shots;
  std::optional<int> ended;
  std::string reason;
};

}  // namespace

TEST_F(ScriptRunnerTest, WaitForReadsTheConsoleAsAStream) {
  auto r = start(R"([{"waitFor": "alpha"}, {"key": "menu"}, {"waitFor": "alpha"}, {"key": "search"},
                     {"waitFor": "beta"}, {"key": "back"}])");
  // Written before the first step had its turn, still seen by it.
  DebugConsole::write("line with alpha");
  loop.drain();
  EXPECT_EQ(r->position(), 0u);
  loop.advance(0);
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{platform::KeyboardEvent::MENU}));
  // The one matching line does not satisfy the second wait.
  loop.advance(10);
  EXPECT_EQ(keys.size(), 1u);
  // A line written while the key step ran is read by the wait after it.
  DebugConsole::write("beta first");
  DebugConsole::write("alpha again");
  loop.advance(10);
  // "beta first" came before the second alpha, so the wait for beta goes on.
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_FALSE(r->done());
  DebugConsole::write("now beta");
  loop.advance(10);
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys.back(), platform::KeyboardEvent::BACK);
  EXPECT_TRUE(r->done());
  EXPECT_FALSE(ended);
}

TEST_F(ScriptRunnerTest, AWaitWithATimeoutEndsTheRunWithStatus3) {
  auto r = start(R"([{"waitFor": "never", "timeout": 500}, {"key": "back"}])");
  loop.advance(499);
  EXPECT_FALSE(ended);
  loop.advance(1);
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, 3);
  EXPECT_EQ(reason, "script step 1 (waitFor \"never\"): timed out after 500 ms");
  EXPECT_TRUE(keys.empty());
  // A line after the end changes nothing.
  DebugConsole::write("never");
  loop.advance(10);
  EXPECT_TRUE(keys.empty());
}

TEST_F(ScriptRunnerTest, SleepWaitsItsTime) {
  start(R"([{"sleep": 250}, {"key": "menu"}])");
  loop.advance(249);
  EXPECT_TRUE(keys.empty());
  loop.advance(1);
  loop.advance(0);
  EXPECT_EQ(keys.size(), 1u);
}

TEST_F(ScriptRunnerTest, TapOnWaitsForTheObjectAndTapsItsCentre) {
  std::vector<std::pair<double, double>> clicks;
  auto hidden = box("play", 0, 0, 50, 50);
  hidden->setVisible(false);
  stage->addChild(hidden);
  auto r = start(R"([{"tapOn": "play"}, {"key": "menu"}])");
  loop.advance(0);
  loop.stepFrames(3);
  EXPECT_EQ(r->position(), 0u);  // a hidden object is not on the screen

  // Found by name inside a container; its centre in screen pixels.
  auto panel = std::make_shared<platform::Sprite>();
  panel->setX(100);
  panel->setY(40);
  auto button = box("play", 20, 10, 60, 30);
  button->addEventListener(platform::MouseEvent::CLICK, [&](platform::Event& e) {
    auto& m = static_cast<platform::MouseEvent&>(e);
    clicks.emplace_back(m.stageX, m.stageY);
  });
  panel->addChild(button);
  stage->addChild(panel);
  EXPECT_TRUE(clicks.empty());
  loop.stepFrame();
  ASSERT_EQ(clicks.size(), 1u);
  loop.advance(0);
  EXPECT_EQ(clicks[0], std::make_pair(150.0, 65.0));
  EXPECT_EQ(keys.size(), 1u);
}

TEST_F(ScriptRunnerTest, TapOnFindsAClassNameAndTimesOut) {
  int textClicks = 0;
  auto field = std::make_shared<platform::TextField>();
  field->setX(10);
  field->addEventListener(platform::MouseEvent::CLICK, [&](platform::Event&) { ++textClicks; });
  stage->addChild(field);
  start(R"([{"tapOn": "TextField"}, {"tapOn": "Nothing", "timeout": 100}])");
  loop.advance(0);
  EXPECT_EQ(textClicks, 1);
  loop.advance(100);
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, 3);
  EXPECT_NE(reason.find("step 2 (tapOn \"Nothing\")"), std::string::npos);
}

TEST_F(ScriptRunnerTest, TypeGoesIntoTheFocusedInputField) {
  auto field = std::make_shared<platform::TextField>();
  field->setType("input");
  stage->addChild(field);
  stage->setFocus(field.get());
  start(R"([{"type": "Вася"}, {"type": "!"}])");
  loop.advance(0);
  loop.advance(0);
  EXPECT_EQ(field->text(), "Вася!");
  EXPECT_FALSE(ended);
}

TEST_F(ScriptRunnerTest, TypingWithoutAFocusedFieldEndsTheRunWithStatus1) {
  auto label = std::make_shared<platform::TextField>();  // dynamic: not an input
  stage->addChild(label);
  stage->setFocus(label.get());
  start(R"([{"type": "x"}])");
  loop.advance(0);
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, 1);
  EXPECT_EQ(reason, "script step 1 (type \"x\"): no input text field has the focus");
}

TEST_F(ScriptRunnerTest, AFailedStepShowsTheStartOfALongText) {
  // 100,000 bytes of text, the cut falling inside a two-byte character.
  const std::string text = std::string(39, 'a') + "\xc3\xa9" + std::string(99959, 'b');
  start(R"([{"type": ")" + text + R"("}])");
  loop.advance(0);
  ASSERT_TRUE(ended);
  EXPECT_EQ(reason, "script step 1 (type \"" + std::string(39, 'a') +
                        "\"... (100000 bytes)): no input text field has the focus");
}

TEST_F(ScriptRunnerTest, DeviceStepsReachTheApplicationObject) {
  auto& app = platform::Application::instance();
  std::vector<std::string> seen;
  app.addEventListener(platform::Event::DEACTIVATE, [&](platform::Event&) { seen.push_back("deactivate"); });
  app.addEventListener(platform::Event::ACTIVATE, [&](platform::Event&) { seen.push_back("activate"); });
  app.addTypedListener<platform::InvokeEvent>(platform::InvokeEvent::INVOKE, [&](platform::InvokeEvent& e) {
    seen.push_back("invoke " + e.reason + " " + e.arguments.dump());
  });
  start(R"([{"deactivate": true}, {"activate": true}, {"invoke": {"reason": "push", "arguments": [1, "x"]}},
            {"invoke": {"reason": "plain"}}, {"exit": 5}, {"key": "back"}])");
  for (int i = 0; i < 6; ++i) loop.advance(0);
  EXPECT_EQ(seen, (std::vector<std::string>{"deactivate", "activate", "invoke push [1,\"x\"]", "invoke plain []"}));
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, 5);
  EXPECT_TRUE(keys.empty());  // nothing runs after exit
}

TEST_F(ScriptRunnerTest, ScreenshotsGoToTheHostAndAFailedOneEndsTheRun) {
  start(R"([{"screenshot": "first"}, {"screenshot": "unwritable"}, {"screenshot": "never"}])");
  for (int i = 0; i < 3; ++i) loop.advance(0);
  EXPECT_EQ(shots, (std::vector<std::string>{"first"}));
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, 1);
  EXPECT_EQ(reason, "script step 2 (screenshot \"unwritable\"): disk full");
}

TEST_F(ScriptRunnerTest, AnErrorOfTheApplicationsHandlerIsItsUncaughtError) {
  auto& app = platform::Application::instance();
  app.attachToLoop(loop);
  std::vector<std::string> errors;
  app.addTypedListener<platform::UncaughtErrorEvent>(platform::UncaughtErrorEvent::UNCAUGHT_ERROR,
                                                     [&](platform::UncaughtErrorEvent& e) {
                                                       errors.push_back(e.text());
                                                       e.preventDefault();
                                                     });
  app.addEventListener(platform::Event::DEACTIVATE, [](platform::Event&) { throw std::runtime_error("boom"); });
  auto r = start(R"([{"deactivate": true}, {"key": "menu"}])");
  loop.advance(0);
  loop.advance(0);
  EXPECT_EQ(errors, (std::vector<std::string>{"Error: boom"}));
  EXPECT_EQ(keys.size(), 1u);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(r->done());
}
