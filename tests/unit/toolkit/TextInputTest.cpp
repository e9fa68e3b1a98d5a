// The text input as a player meets it: taps and keys go in through the
// stage, the look follows at frame boundaries.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/bundles/BundleManager.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "support/TestSupport.h"
#include "toolkit/control/UITextInput.h"
#include "toolkit/skins/TextInputSkin.h"
#include "toolkit/skins/VornTextInput.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/utils/DrawUtils.h"

using namespace vorn::platform;
using vorn::toolkit::DrawUtils;
using vorn::toolkit::FontStyles;
using vorn::toolkit::TextInputSkin;
using vorn::toolkit::UITextInput;
using vorn::toolkit::VornTextInput;

namespace {

constexpr std::uint32_t kBackspace = 8;

class TextInputTest : public vorn::test::LoopTest {
 protected:
  // A nickname-like input at (20, 20), drawn and past its first frame.
  std::shared_ptr<VornTextInput> shown(const std::string& placeholder = "Callsign") {
    auto input = std::make_shared<VornTextInput>(bundles);
    input->setX(20);
    input->setY(20);
    input->setPlaceholder(placeholder);
    input->setMaxChars(12);
    stage->addChild(input);
    loop.stepFrame();
    changes = 0;
    changeHandle = input->listen(Event::CHANGE, [this](Event&) { ++changes; });
    return input;
  }
  // Taps the middle of the input's field, or the empty stage.
  void tapField() {
    stage->pointerDown(60, 30);
    stage->pointerUp(60, 30);
  }
  void tapOutside() {
    stage->pointerDown(390, 290);
    stage->pointerUp(390, 290);
  }
  void type(const std::string& chars) {
    for (char c : chars) stage->textInput(std::string(1, c));
  }
  static TextInputSkin& skinOf(VornTextInput& input) { return dynamic_cast<TextInputSkin&>(*input.skin()); }
  static bool brightened(VornTextInput& input) {
    const auto& f = skinOf(input).filterList();
    if (f.size() != 1) return false;
    auto* m = dynamic_cast<ColorMatrixFilter*>(f[0].get());
    return m && m->matrix[0] == 1.3 && m->matrix[6] == 1.3 && m->matrix[12] == 1.3;
  }

  BundleManager bundles;
  std::shared_ptr<Stage> stage = std::make_shared<Stage>(400, 300);
  int changes = 0;
  ListenerHandle changeHandle;
};

}  // namespace

TEST_F(TextInputTest, FieldSitsInsideTheBox) {
  struct Case {
    double w, h;
    Rectangle field;
  };
  for (Case c : {Case{100, 25, {5, 2, 90, 21}}, Case{356, 40, {5, 2, 346, 36}}}) {
    SCOPED_TRACE(c.w);
    auto input = std::make_shared<VornTextInput>(bundles);
    if (c.w != 100) {
      input->setWidth(c.w);
      input->setHeight(c.h);
    }
    EXPECT_EQ(input->width(), c.w);
    EXPECT_EQ(input->height(), c.h);
    stage->addChild(input);
    // The skin joins at the first frame boundary and places the field.
    ASSERT_NE(input->field(), nullptr);
    EXPECT_EQ(input->field()->boxWidth(), c.w);
    loop.stepFrame();
    auto field = input->field();
    EXPECT_EQ(field->name(), "tf");
    EXPECT_EQ((Rectangle{field->x(), field->y(), field->boxWidth(), field->boxHeight()}), c.field);
    auto& skin = skinOf(*input);
    EXPECT_EQ(input->getChildIndex(&skin), 0);
    ASSERT_NE(skin.background(), nullptr);
    EXPECT_EQ(skin.background()->graphics().bounds(),
              DrawUtils::drawBulgedInRect(int(c.w), int(c.h))->graphics().bounds());
    stage->removeChild(input);
  }
}

TEST_F(TextInputTest, ANewSizeRedrawsWithAFreshField) {
  auto input = shown();
  input->setText("Ranger");
  auto before = input->field();
  input->setWidth(356);
  input->setHeight(40);
  loop.stepFrame();
  ASSERT_NE(input->field(), before);
  EXPECT_EQ(before->parent(), nullptr);
  EXPECT_EQ(input->field()->text(), "Ranger");
  EXPECT_EQ(input->field()->boxWidth(), 346);
  EXPECT_EQ(input->field()->boxHeight(), 36);
  EXPECT_EQ(input->field()->x(), 5);
  input->setWidth(356);  // unchanged: no redraw
  EXPECT_EQ(input->field()->boxWidth(), 346);
}

TEST_F(TextInputTest, PlaceholderLeavesTheFieldWithTheFocus) {
  auto input = shown();
  auto field = input->field();
  EXPECT_EQ(input->state(), "focusOut");
  EXPECT_EQ(field->text(), "Callsign");
  EXPECT_EQ(field->alpha(), 0.5);
  EXPECT_EQ(input->text(), "");
  EXPECT_FALSE(brightened(*input));

  tapField();
  EXPECT_EQ(stage->focus(), field.get());
  EXPECT_EQ(input->state(), "focusIn");
  // The placeholder goes with the tap; the box brightens at the frame.
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(field->alpha(), 1);
  EXPECT_FALSE(brightened(*input));
  loop.stepFrame();
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(field->alpha(), 1);
  EXPECT_TRUE(brightened(*input));

  // Three characters, three edits; the stage hears none of them.
  int onStage = 0;
  auto h = stage->listen(Event::CHANGE, [&](Event&) { ++onStage; });
  type("Vrn");
  EXPECT_EQ(input->text(), "Vrn");
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(onStage, 0);

  tapOutside();
  EXPECT_EQ(input->state(), "focusOut");
  loop.stepFrame();
  EXPECT_EQ(field->text(), "Vrn");
  EXPECT_EQ(field->alpha(), 1);
  EXPECT_FALSE(brightened(*input));

  // Everything deleted, focus lost: the placeholder is back, the text is
  // empty, never the placeholder.
  tapField();
  loop.stepFrame();
  for (int i = 0; i < 3; ++i) stage->keyDown(kBackspace);
  EXPECT_EQ(changes, 6);
  tapOutside();
  loop.stepFrame();
  EXPECT_EQ(field->text(), "Callsign");
  EXPECT_EQ(field->alpha(), 0.5);
  EXPECT_EQ(input->text(), "");
}

// A placeholder as long as the limit (the nickname's "Ваш позывной" is 12
// characters, maxChars 12) once filled the field until the frame after the
// tap, so a fast player's first keys were refused, or landed after it.
TEST_F(TextInputTest, KeysInTheFrameOfTheFocusingTapAreTakenWhateverThePlaceholder) {
  struct Case {
    const char* placeholder;
    const char* typed;
    const char* taken;
  };
  for (Case c : {Case{"Ваш позывной", "Vrn", "Vrn"}, Case{"Nick", "Vrn", "Vrn"},
                 Case{"Ваш позывной", "abcdefghijklmn", "abcdefghijkl"}}) {
    SCOPED_TRACE(c.placeholder);
    auto input = shown(c.placeholder);
    ASSERT_EQ(input->field()->text(), c.placeholder);
    tapField();
    type(c.typed);  // no frame in between
    EXPECT_EQ(input->text(), c.taken);
    EXPECT_EQ(input->field()->text(), c.taken);
    loop.stepFrame();
    EXPECT_EQ(input->field()->text(), c.taken);
    EXPECT_EQ(input->field()->alpha(), 1);
    // Focus given from code clears it the same way.
    input->setText("");
    tapOutside();
    loop.stepFrame();
    ASSERT_EQ(input->field()->text(), c.placeholder);
    stage->setFocus(input->field().get());
    type("Zz");
    EXPECT_EQ(input->text(), "Zz");
    stage->removeChild(input);
  }
}

TEST_F(TextInputTest, TextFromCodeShowsAtOnceWithoutChange) {
  auto input = shown();
  input->setText("Sniper");
  EXPECT_EQ(input->field()->text(), "Sniper");
  EXPECT_EQ(input->field()->alpha(), 1);
  EXPECT_EQ(changes, 0);
  input->setText("");
  EXPECT_EQ(input->field()->text(), "Callsign");
  EXPECT_EQ(input->field()->alpha(), 0.5);
  input->setPlaceholder("Nickname");
  EXPECT_EQ(input->field()->text(), "Nickname");
  EXPECT_EQ(changes, 0);
}

TEST_F(TextInputTest, MaxCharsLimitsTyping) {
  for (std::uint32_t limit : {12u, 0u}) {
    SCOPED_TRACE(limit);
    auto input = shown();
    input->setMaxChars(limit);
    tapField();
    loop.stepFrame();
    type("abcdefghijklmnopq");
    EXPECT_EQ(input->text(), limit ? "abcdefghijkl" : "abcdefghijklmnopq");
    stage->removeChild(input);
  }
}

TEST_F(TextInputTest, DisabledInputKeepsItsField) {
  auto input = shown();
  input->setEnabled(false);
  EXPECT_EQ(input->state(), "disabled");
  loop.stepFrame();
  EXPECT_EQ(input->field()->text(), "Callsign");
  EXPECT_EQ(input->field()->alpha(), 0.5);
  tapField();  // the disabled input lets the tap through
  EXPECT_EQ(stage->focus(), nullptr);
  input->setText("Medic");
  loop.stepFrame();
  EXPECT_EQ(input->field()->text(), "Medic");
  EXPECT_EQ(input->field()->alpha(), 1);

  // Focused and empty, then disabled: the field stays empty.
  auto other = std::make_shared<VornTextInput>(bundles);
  other->setPlaceholder("Squad");
  other->setY(100);
  stage->addChild(other);
  loop.stepFrame();
  stage->setFocus(other->field().get());
  loop.stepFrame();
  other->setEnabled(false);
  loop.stepFrame();
  EXPECT_EQ(other->field()->text(), "");
  EXPECT_EQ(other->field()->alpha(), 1);
}

TEST_F(TextInputTest, SettingsReachTheNextField) {
  auto input = std::make_shared<UITextInput>(bundles);
  input->setEditable(false);
  input->setMultiline(true);
  auto format = FontStyles::getDynamicOpenSans(14, 0xFF0000, true);
  input->setDefaultTextFormat(format);
  input->setRestrict(std::string("a-z"));
  input->setRegexp(std::regex("^[a-z]+$"));
  input->setWidth(120);
  input->setHeight(30);
  input->setText("alpha");
  stage->addChild(input);

  auto field = input->field();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->type(), "input");
  EXPECT_FALSE(field->selectable());
  EXPECT_FALSE(field->mouseEnabled);
  EXPECT_TRUE(field->multiline());
  EXPECT_TRUE(field->wordWrap());
  EXPECT_EQ(field->defaultTextFormat().font, "Open Sans");
  EXPECT_EQ(field->defaultTextFormat().size, 14);
  EXPECT_EQ(field->defaultTextFormat().color, 0xFF0000u);
  EXPECT_EQ(field->defaultTextFormat().bold, true);
  EXPECT_EQ(field->text(), "alpha");
  EXPECT_EQ(field->boxWidth(), 120);  // no skin: the field is the whole input
  EXPECT_EQ(field->x(), 0);
  // Kept for whoever reads them; the field is not limited by them.
  EXPECT_EQ(input->restrict(), "a-z");
  EXPECT_TRUE(input->regexp().has_value());
  EXPECT_FALSE(field->restrict.has_value());

  // Changes reach a field that exists.
  input->setEditable(true);
  input->setMultiline(false);
  EXPECT_TRUE(field->selectable());
  EXPECT_TRUE(field->mouseEnabled);
  EXPECT_FALSE(field->wordWrap());
  input->setMaxChars(3);
  EXPECT_EQ(field->maxChars(), 3);
  input->setTextFormat(FontStyles::getDynamicOpenSans(14, 0x00FF00));
  EXPECT_EQ(field->getTextFormat(0, 5).color, 0x00FF00u);

  // Cleared, the input forgets its field.
  stage->removeChild(input);
  EXPECT_EQ(input->field(), nullptr);
  EXPECT_EQ(field->parent(), nullptr);
}
