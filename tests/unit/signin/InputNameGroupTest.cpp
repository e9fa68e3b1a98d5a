// The nickname field as the player meets it: typing through the stage, the
// pause measured on the manual clock, the server's answers through the
// check's callback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bundles/BundleManager.h"
#include "platform/display/GlowFilter.h"
#include "signin/create/CheckNickEvent.h"
#include "signin/create/InputNameGroup.h"
#include "unit/signin/SigninTestSupport.h"

using namespace vorn;
using signin::CheckNickEvent;
using signin::InputNameGroup;

namespace {

const std::string kOk = "Отличный позывной!";
const std::string kTaken = "Такой позывной уже существует";
const std::string kBad = "Недопустимый позывной";

class InputNameGroupTest : public test::SigninTest {
 protected:
  InputNameGroupTest() {
    group->setX(20);
    group->setY(20);
    stage->addChild(group);
    loop.stepFrame();
    checks_ = stage->listen<CheckNickEvent>(CheckNickEvent::CHECK, [this](CheckNickEvent& e) {
      EXPECT_TRUE(e.bubbles());
      EXPECT_TRUE(e.cancelable());
      checks.push_back(e);
    });
  }

  // A tap on the field; the placeholder leaves it at the next frame.
  void focus() {
    tap(*group->input());
    loop.stepFrame();
  }
  // The i-th check's answer, as the creation flow would hand it over.
  void answer(std::size_t i, const nlohmann::json& reply) {
    ASSERT_LT(i, checks.size());
    checks[i].callback(checks[i].nick, reply);
  }
  std::vector<std::string> checked() const {
    std::vector<std::string> names;
    for (const auto& c : checks) names.push_back(c.nick);
    return names;
  }
  std::string message() const { return group->message()->text(); }
  std::uint32_t messageColor() const { return group->message()->textColor(); }
  bool glowing() const {
    const auto& f = group->input()->filterList();
    if (f.size() != 1) return false;
    auto* g = dynamic_cast<platform::GlowFilter*>(f[0].get());
    return g && g->color == 0xAA0000 && g->alpha == 1 && g->blurX == 5 && g->blurY == 5 && g->strength == 1 &&
           g->quality == 3;
  }

  platform::BundleManager bundles;
  std::shared_ptr<InputNameGroup> group = std::make_shared<InputNameGroup>(bundles);
  std::vector<CheckNickEvent> checks;

 private:
  platform::ListenerHandle checks_;
};

}  // namespace

TEST_F(InputNameGroupTest, StartsAskingForANameWithThePlaceholder) {
  EXPECT_EQ(group->caption()->text(), "Создание персонажа");
  EXPECT_EQ(group->input()->placeholder(), "Ваш позывной");
  EXPECT_EQ(group->input()->maxChars(), 12u);
  EXPECT_EQ(group->input()->width(), 356);
  EXPECT_EQ(group->input()->height(), 40);
  EXPECT_EQ(message(), "Введите от 2 до 12 символов");
  EXPECT_FALSE(group->success());
  EXPECT_EQ(group->nick(), "");
}

TEST_F(InputNameGroupTest, LocalRulesShowAtOnceInRedAndATapClearsTheGlow) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  for (Case c : {Case{"a", "Слишком короткий позывной"}, Case{"ab cd", "Пробелы запрещены"},
                 Case{"abcд_", "Нельзя смешивать алфавиты"}, Case{"ab$", "Используйте русские или латинские буквы, "
                                                                         "цифры, подчёркивание и дефис"},
                 Case{"Zoë", "Используйте русские или латинские буквы, цифры, подчёркивание и дефис"},
                 Case{"ab1c", "Цифры разрешены только в начале или в конце позывного"}}) {
    SCOPED_TRACE(c.typed);
    focus();
    backspace(12);
    type(c.typed);
    EXPECT_EQ(group->nick(), c.typed);
    EXPECT_EQ(message(), c.shown);
    EXPECT_EQ(messageColor(), 0xAA0000u);
    EXPECT_TRUE(glowing());
    EXPECT_FALSE(group->success());
    focus();  // a tap on the field takes the glow off; the message stays
    EXPECT_FALSE(glowing());
    EXPECT_EQ(message(), c.shown);
  }
}

TEST_F(InputNameGroupTest, OneCheckPerPauseForTheTextThenInTheField) {
  focus();
  type("St");
  wait(400);
  type("re");
  wait(400);
  type("lok");
  EXPECT_EQ(message(), "");  // waiting: the label is emptied
  EXPECT_FALSE(group->success());
  EXPECT_TRUE(group->waiting());
  EXPECT_EQ(InputNameGroup::cachedCode("Strelok"), InputNameGroup::PENDING);
  wait(990);
  EXPECT_TRUE(checks.empty());
  wait(10);
  EXPECT_EQ(checked(), std::vector<std::string>{"Strelok"});
  EXPECT_FALSE(group->waiting());
  wait(5000);
  EXPECT_EQ(checks.size(), 1u);  // nothing more until the player types again
}

TEST_F(InputNameGroupTest, TheServersAnswerDecidesWhatShows) {
  struct Case {
    nlohmann::json reply;
    int code;
    std::string shown;
    bool success;
  };
  std::vector<Case> cases{
      {{{"code", 1}}, 1, kOk, true},
      {{{"code", 2}}, 2, kTaken, false},
      {{{"code", 0}}, 0, kBad, false},
      {{{"code", "1"}}, 1, kOk, true},  // a number sent as text
      {{{"result", "ok"}}, 0, kBad, false},
      {nullptr, 0, kBad, false},  // the check failed
      {nlohmann::json::array({1}), 0, kBad, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string name = "Nick" + std::string(1, char('a' + n++));
    SCOPED_TRACE(name + " " + c.reply.dump());
    focus();
    backspace(12);
    type(name);
    wait(1000);
    ASSERT_EQ(checks.back().nick, name);
    answer(checks.size() - 1, c.reply);
    EXPECT_EQ(InputNameGroup::cachedCode(name), c.code);
    EXPECT_EQ(message(), c.shown);
    EXPECT_EQ(messageColor(), c.success ? 0x008800u : 0xAA0000u);
    EXPECT_EQ(glowing(), !c.success);
    EXPECT_EQ(group->success(), c.success);
  }
}

TEST_F(InputNameGroupTest, AnAnsweredNameIsNotAskedAgainInThisRun) {
  focus();
  type("Vasya");
  wait(1000);
  answer(0, {{"code", 1}});
  backspace(1);
  wait(1000);  // "Vasy" is asked about
  ASSERT_EQ(checked(), (std::vector<std::string>{"Vasya", "Vasy"}));
  answer(1, {{"code", 2}});
  type("a");
  EXPECT_EQ(message(), kOk);  // at once, from the kept answer
  EXPECT_TRUE(group->success());

  // Another form later in the run knows it too.
  group->dispose();
  stage->removeChild(group);
  group = std::make_shared<InputNameGroup>(bundles);
  stage->addChild(group);
  loop.stepFrame();
  focus();
  type("Vasya");
  EXPECT_EQ(message(), kOk);
  EXPECT_TRUE(group->success());
  wait(3000);
  EXPECT_EQ(checks.size(), 2u);
}

TEST_F(InputNameGroupTest, ANameInFlightWaitsForItsAnswer) {
  focus();
  type("Ghost");
  wait(1000);
  ASSERT_EQ(checks.size(), 1u);
  // Away and back while the answer is still out: no second check, nothing new on screen.
  type("x");
  backspace();
  EXPECT_EQ(message(), "");
  EXPECT_FALSE(group->success());
  wait(3000);
  EXPECT_EQ(checks.size(), 1u);
  answer(0, {{"code", 1}});
  EXPECT_EQ(message(), kOk);
  EXPECT_TRUE(group->success());
}

TEST_F(InputNameGroupTest, ALocalFailureAfterAValidNameStaysWhileTheCheckGoesOut) {
  focus();
  type("abcd");
  wait(500);
  type("$");
  EXPECT_EQ(message(), "Используйте русские или латинские буквы, цифры, подчёркивание и дефис");
  wait(500);
  // The pause that "abcd" started ends on the text now in the field.
  ASSERT_EQ(checked(), std::vector<std::string>{"abcd$"});
  answer(0, {{"code", 1}});
  EXPECT_EQ(InputNameGroup::cachedCode("abcd$"), 1);
  EXPECT_EQ(message(), "Используйте русские или латинские буквы, цифры, подчёркивание и дефис");
  EXPECT_TRUE(glowing());
  EXPECT_FALSE(group->success());
}

TEST_F(InputNameGroupTest, APendingNameThatWasNeverSentIsSentWhenThePlayerComesBack) {
  focus();
  type("Wolf");
  wait(500);
  type("y");  // "Wolf" keeps its pending mark, its check never goes out
  wait(1000);
  ASSERT_EQ(checked(), std::vector<std::string>{"Wolfy"});
  answer(0, {{"code", 2}});
  EXPECT_EQ(message(), kTaken);
  EXPECT_EQ(InputNameGroup::cachedCode("Wolf"), InputNameGroup::PENDING);

  backspace();
  // Not the previous name's verdict: the label waits with the new check.
  EXPECT_EQ(message(), "");
  EXPECT_TRUE(group->waiting());
  wait(1000);
  ASSERT_EQ(checked(), (std::vector<std::string>{"Wolfy", "Wolf"}));
  answer(1, {{"code", 1}});
  EXPECT_EQ(message(), kOk);
  EXPECT_TRUE(group->success());
}

TEST_F(InputNameGroupTest, ACodeOutsideTheKnownOnesAsksAgainAfterAPause) {
  focus();
  type("Echo");
  wait(1000);
  answer(0, {{"code", 7}});
  EXPECT_EQ(message(), "");
  wait(990);
  EXPECT_EQ(checks.size(), 1u);
  wait(10);
  ASSERT_EQ(checked(), (std::vector<std::string>{"Echo", "Echo"}));
  answer(1, {{"code", 1}});
  EXPECT_TRUE(group->success());
}

TEST_F(InputNameGroupTest, DisposeEndsTheWaitAndALateAnswerIsStillKept) {
  focus();
  type("Late");
  wait(1000);
  ASSERT_EQ(checks.size(), 1u);
  type("r");
  group->dispose();
  EXPECT_EQ(group->numChildren(), 0);
  wait(2000);
  EXPECT_EQ(checks.size(), 1u);  // "Later" is never asked about
  answer(0, {{"code", 1}});
  EXPECT_EQ(InputNameGroup::cachedCode("Late"), 1);
  EXPECT_FALSE(group->success());
  EXPECT_TRUE(uncaught.empty());
}
