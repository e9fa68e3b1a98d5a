/*
 * Checks text fields: typing, formats, layout and taps on links. Input goes to the stage, which
 * passes it to the focused field, so the typing tests start from a helper that makes a field, puts
 * it on the stage and focuses it. Tests that measure text or tap on characters need a real font
 * and are skipped when it is not installed. The expected counts and texts add up over a test, so a
 * step put in between changes the ones after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/Stage.h"
#include "platform/display/TextEvent.h"
#include "platform/display/TextField.h"
#include "support/TestSupport.h"
#include "unit/render/TestFonts.h"

using namespace vorn::platform;

namespace {

class TextFieldTest : public vorn::test::LoopTest {
 protected:
  std::shared_ptr<Stage> stage = std::make_shared<Stage>(400, 200);
  // Gives a focused input field whose change events are counted in the fixture. The listener holds
  // the fixture pointer, so the count goes on over the whole test.
  std::shared_ptr<TextField> input() {
    auto tf = std::make_shared<TextField>();
    tf->setType("input");
    stage->addChild(tf);
    stage->setFocus(tf.get());
    tf->addEventListener(Event::CHANGE, [this](Event&) { ++changes; });
    return tf;
  }
  int changes = 0;
};

}  // namespace

TEST_F(TextFieldTest, TypingHonoursMaxCharsAndReportsEveryEdit) {
  auto tf = input();
  tf->setMaxChars(5);
  stage->textInput("abc");
  stage->textInput("\xD0\x96\xD0\x96\xD0\x96");  // three Cyrillic letters; two fit
  EXPECT_EQ(tf->text(), "abc\xD0\x96\xD0\x96");
  // Length counts characters, not bytes: three letters of one byte and two of two bytes make 5,
  // not 7.
  EXPECT_EQ(tf->length(), 5);
  EXPECT_EQ(changes, 2);
  stage->textInput("z");  // full: nothing happens, no change
  EXPECT_EQ(changes, 2);
  stage->keyDown(8);  // Backspace
  EXPECT_EQ(tf->text(), "abc\xD0\x96");
  tf->setSelection(0, 2);
  // Typing replaces the selected "ab", and the caret ends up behind the new letter.
  stage->textInput("X");
  EXPECT_EQ(tf->text(), "Xc\xD0\x96");
  EXPECT_EQ(tf->caretIndex(), 1);
  // The backspace and the replaced selection each add one to the two earlier edits.
  EXPECT_EQ(changes, 4);
  // Zero lifts the limit: the three characters left plus ten typed make 13.
  tf->setMaxChars(0);
  stage->textInput("0123456789");
  EXPECT_EQ(tf->length(), 13);
  // Edits from code are not the user's: no "change".
  tf->setText("code");
  tf->replaceSelectedText("!");
  // The fifth change is the unlimited typing above; setText and replaceSelectedText added none.
  EXPECT_EQ(changes, 5);
}

TEST_F(TextFieldTest, TextInputCanBeRefusedAndSingleLineDropsBreaks) {
  auto tf = input();
  tf->addTypedListener<TextEvent>(TextEvent::TEXT_INPUT, [](TextEvent& e) {
    // Refusing the event keeps the text out of the field, so "#" never shows up below.
    if (e.text == "#") e.preventDefault();
  });
  stage->textInput("a");
  stage->textInput("#");
  // On a single line the break is dropped and the rest is kept, so "bc" joins the "a". The Enter
  // key after it adds nothing.
  stage->textInput("b\nc");
  stage->keyDown(13);
  EXPECT_EQ(tf->text(), "abc");
  tf->setMultiline(true);
  stage->keyDown(13);
  EXPECT_EQ(tf->text(), "abc\n");
  // A dynamic field never edits itself.
  tf->setType("dynamic");
  stage->textInput("x");
  stage->keyDown(8);
  EXPECT_EQ(tf->text(), "abc\n");
}

TEST_F(TextFieldTest, FormatsApplyToRangesAndReadBackAsCommonAttributes) {
  auto tf = std::make_shared<TextField>();
  tf->setDefaultTextFormat(TextFormat("Open Sans", 12.0, 0x000000u));
  tf->setText("hello world");
  TextFormat bold;
  bold.bold = true;
  // Only bold is set in this format; the attributes left unset keep what the text had, as the font
  // check below shows.
  tf->setTextFormat(bold, 0, 5);
  EXPECT_TRUE(tf->getTextFormat(0, 5).bold.value());
  EXPECT_FALSE(tf->getTextFormat(0, 11).bold.has_value());  // differs over the range
  EXPECT_EQ(tf->getTextFormat(0, 11).font.value(), "Open Sans");
  tf->setTextColor(0xFFFFFF);
  EXPECT_EQ(tf->getTextFormat().color.value(), 0xFFFFFFu);
  // Text without a colour tag takes the colour set just before, so "r" comes out white while "g"
  // has its own.
  tf->setHtmlText("<font color='#00FF00'>g</font>r");
  EXPECT_EQ(tf->text(), "gr");
  EXPECT_EQ(tf->getTextFormat(0, 1).color.value(), 0x00FF00u);
  EXPECT_EQ(tf->getTextFormat(1, 2).color.value(), 0xFFFFFFu);
}

TEST_F(TextFieldTest, LayoutWrapsAutoSizesAndScrolls) {
  if (!vorn::test::registerOpenSans()) GTEST_SKIP() << "Open Sans is not installed";
  auto tf = std::make_shared<TextField>();
  tf->setDefaultTextFormat(TextFormat("Open Sans", 12.0));
  tf->setText("one two three four five six seven eight nine ten");
  double single = tf->textWidth();
  EXPECT_GT(single, 150);
  EXPECT_EQ(tf->numLines(), 1);
  tf->setWordWrap(true);
  tf->setWidth(80);
  EXPECT_GT(tf->numLines(), 3);
  // The text has to fit inside the box less 4 units, the same margin the label's box shows below.
  EXPECT_LE(tf->textWidth(), 80 - 4);
  // Auto-size keeps the left edge for "left" and the middle for "center".
  auto label = std::make_shared<TextField>();
  label->setDefaultTextFormat(TextFormat("Open Sans", 18.0));
  label->setWidth(300);
  label->setX(100);
  label->setAutoSize("center");
  label->setText("Centred");
  double w = label->boxWidth();
  EXPECT_NEAR(w, label->textWidth() + 4, 1e-9);
  // The box started at x = 100 with a width of 300, so its middle was 250. It shrinks to the text,
  // and x must move to keep that middle.
  EXPECT_NEAR(label->x() + w / 2, 250, 1e-6);
  EXPECT_NEAR(label->boxHeight(), label->textHeight() + 4, 1e-9);
  // Scrolling by whole lines.
  tf->setHeight(40);
  EXPECT_GT(tf->maxScrollV(), 1);
  // Far past the end on purpose: the value is held at the maximum, where the last line is the
  // bottom one.
  tf->setScrollV(1000);
  EXPECT_EQ(tf->scrollV(), tf->maxScrollV());
  EXPECT_EQ(tf->bottomScrollV(), tf->numLines());
}

TEST_F(TextFieldTest, TapOnAnEventLinkSendsTheLinkEvent) {
  if (!vorn::test::registerOpenSans()) GTEST_SKIP() << "Open Sans is not installed";
  auto tf = std::make_shared<TextField>();
  tf->setDefaultTextFormat(TextFormat("Open Sans", 20.0));
  tf->setWidth(300);
  tf->setHeight(40);
  tf->setHtmlText("Read the <a href=\"event:rules\">rules</a> or <a href=\"https://example.org/\">site</a>");
  stage->addChild(tf);
  std::vector<std::string> links, opened;
  // Listens on the stage, so the link event has to bubble up from the field.
  stage->addTypedListener<TextEvent>(TextEvent::LINK, [&](TextEvent& e) { links.push_back(e.text); });
  TextField::setLinkHandler([&](const std::string& url, const std::string&) { opened.push_back(url); });
  auto tapAt = [&](int charIndex) {
    // Aims at the middle between a character's left edge and the next one's, so the tap does not
    // depend on exact glyph widths. The index counts characters of the plain text: "rules" covers
    // 9 to 13 and "site" 18 to 21.
    const auto& line = tf->layout().lines[0];
    double x = (line.charX[charIndex] + line.charX[charIndex + 1]) / 2;
    stage->pointerDown(x, 20);
    stage->pointerUp(x, 20);
  };
  tapAt(10);  // inside "rules"
  tapAt(2);   // plain text
  tapAt(19);  // inside "site"
  // The handler is shared by all fields and refers to a local list, so it must be taken out before
  // the test returns.
  TextField::setLinkHandler(nullptr);
  // An "event:" address arrives as an event without its prefix; the other address goes to the
  // handler instead.
  EXPECT_EQ(links, std::vector<std::string>{"rules"});
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/"});
}
