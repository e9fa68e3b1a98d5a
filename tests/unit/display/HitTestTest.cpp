/*
 * Checks which object the pointer meets and what follows from it: clicks, roll notices, focus and
 * the hand cursor. Boxes are placed on a 200 by 200 stage, input is fed to the stage in stage
 * coordinates, and the tests read the target, a log or the stage's state. The pointer position and
 * the focus persist between calls, so the order of presses and moves decides which notices come
 * next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/KeyboardEvent.h"
#include "platform/display/FocusEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "support/TestSupport.h"

using namespace vorn::platform;

namespace {

// Draws from the sprite's own origin and moves the sprite, so local coordinates start at 0 in
// every box.
std::shared_ptr<Sprite> box(const std::string& name, double x, double y, double w, double h) {
  auto s = std::make_shared<Sprite>();
  s->setName(name);
  s->graphics().beginFill(0x808080);
  s->graphics().drawRect(0, 0, w, h);
  s->setX(x);
  s->setY(y);
  return s;
}

// Turns a hit into text for the tables. The stage is recognised by its type, and a null target
// reads as "none".
std::string nameOf(InteractiveObject* o) { return o ? (o->asStage() ? "stage" : o->name()) : "none"; }

class HitTest : public vorn::test::LoopTest {
 protected:
  std::shared_ptr<Stage> stage = std::make_shared<Stage>(200, 200);
};

}  // namespace

TEST_F(HitTest, TopmostDrawnObjectWinsAndFlagsChangeTheTarget) {
  auto under = box("under", 0, 0, 100, 100);
  auto over = box("over", 50, 50, 100, 100);
  auto group = box("group", 150, 0, 40, 40);
  auto leaf = box("leaf", 0, 0, 20, 20);
  group->addChild(leaf);
  auto decoration = std::make_shared<Shape>();  // not interactive: its parent takes the hit
  decoration->graphics().beginFill(0);
  // Lies below the parent's own drawing, which ends at y = 100. A hit at (10, 110) can therefore
  // reach "under" only through this shape.
  decoration->graphics().drawRect(0, 100, 20, 20);
  under->addChild(decoration);
  stage->addChild(under);
  stage->addChild(over);
  stage->addChild(group);

  struct Case {
    double x, y;
    const char* expected;
  };
  // The points cover an overlap at (75, 75), an empty spot at (5, 180), a child at (155, 5), and
  // at (185, 35) the part of the group its child leaves free.
  std::vector<Case> cases = {
      {10, 10, "under"}, {75, 75, "over"}, {125, 125, "over"}, {10, 110, "under"},
      {5, 180, "stage"}, {155, 5, "leaf"}, {185, 35, "group"},
  };
  for (const auto& c : cases) EXPECT_EQ(nameOf(stage->hitTarget(c.x, c.y)), c.expected) << c.x << "," << c.y;

  over->mouseEnabled = false;  // its own drawing lets the pointer through
  EXPECT_EQ(nameOf(stage->hitTarget(75, 75)), "under");
  over->setVisible(false);
  // Switched back on so that only the invisibility can explain the miss on the next line.
  over->mouseEnabled = true;
  EXPECT_EQ(nameOf(stage->hitTarget(125, 125)), "stage");
  group->mouseChildren = false;  // the container takes hits on its children
  EXPECT_EQ(nameOf(stage->hitTarget(155, 5)), "group");
}

TEST_F(HitTest, EvenOddFillLeavesAHoleInAFrame) {
  auto frame = std::make_shared<Sprite>();
  frame->setName("frame");
  frame->graphics().beginFill(0);
  frame->graphics().drawRect(0, 0, 50, 50);
  // Both rectangles belong to one fill. A point inside both is crossed twice and left empty, so
  // only a border one unit wide remains: x = 0.5 hits it, x = 25 does not.
  frame->graphics().drawRect(1, 1, 48, 48);
  stage->addChild(frame);
  EXPECT_EQ(nameOf(stage->hitTarget(0.5, 25)), "frame");
  EXPECT_EQ(nameOf(stage->hitTarget(25, 25)), "stage");
  // The last argument asks for the bounds instead of the drawn shape.
  EXPECT_TRUE(frame->hitTestPoint(25, 25, false));  // the bounds still contain it
}

TEST_F(HitTest, PointerSequenceClickRollAndFocus) {
  auto a = box("a", 0, 0, 50, 50);
  auto b = box("b", 100, 0, 50, 50);
  stage->addChild(a);
  stage->addChild(b);
  std::vector<std::string> log;
  for (auto& s : {a, b})
    for (auto* t : {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP, MouseEvent::CLICK, MouseEvent::ROLL_OVER,
                    MouseEvent::ROLL_OUT})
      s->addTypedListener<MouseEvent>(t, [&log, p = s.get(), t](MouseEvent& e) {
        // Keeps only events aimed at this very box. The x position is in the box's own units, so
        // stage x 110 reads as 10 in b.
        if (e.target() == p) log.push_back(p->name() + ":" + t + "@" + std::to_string(int(e.localX)));
      });
  stage->pointerDown(10, 10);
  stage->pointerUp(12, 10);
  // No move came before the press, so the press itself has to bring the roll-over first.
  EXPECT_EQ(log, (std::vector<std::string>{"a:rollOver@10", "a:mouseDown@10", "a:mouseUp@12", "a:click@12"}));
  log.clear();
  stage->pointerDown(10, 10);
  stage->pointerUp(110, 10);  // released on another object: no click
  // The pointer never left a after the first click, so the second press gives no new roll-over.
  // The roll notices come before the release, and a reports x = 110 because it sits at stage x 0.
  EXPECT_EQ(log, (std::vector<std::string>{"a:mouseDown@10", "a:rollOut@110", "b:rollOver@10", "b:mouseUp@10"}));
}

TEST_F(HitTest, FocusFollowsPressesAndLeavesWithTheObject) {
  auto field = std::make_shared<TextField>();
  field->setType("input");
  field->setName("field");
  auto other = box("other", 100, 100, 50, 50);
  stage->addChild(field);
  stage->addChild(other);
  std::vector<std::string> log;
  field->addEventListener(FocusEvent::FOCUS_IN, [&](Event&) { log.push_back("in"); });
  field->addEventListener(FocusEvent::FOCUS_OUT, [&](Event&) { log.push_back("out"); });
  std::vector<std::uint32_t> keys;
  stage->addTypedListener<KeyboardEvent>(KeyboardEvent::KEY_DOWN, [&](KeyboardEvent& e) {
    keys.push_back(e.keyCode);
    // The listener is on the stage, yet the target stays the focused field.
    EXPECT_EQ(e.target(), field.get());
  });
  stage->pointerDown(10, 10);
  stage->pointerUp(10, 10);
  EXPECT_EQ(stage->focus(), field.get());
  stage->keyDown(65, 'a');  // bubbles from the focus to the stage
  EXPECT_EQ(keys, std::vector<std::uint32_t>{65});
  stage->pointerDown(120, 120);  // a sprite does not take the focus: it goes away
  EXPECT_EQ(stage->focus(), nullptr);
  stage->setFocus(field.get());
  // Taking the focused object off the stage must clear the focus, or the stage would go on
  // pointing at an object that is no longer there.
  stage->removeChild(field);
  EXPECT_EQ(stage->focus(), nullptr);
  // In by press, out by the press elsewhere, in by setFocus, out by removal.
  EXPECT_EQ(log, (std::vector<std::string>{"in", "out", "in", "out"}));
}

TEST_F(HitTest, HandCursorOverButtonModeSprites) {
  auto button = box("button", 0, 0, 50, 50);
  button->buttonMode = true;
  stage->addChild(button);
  stage->pointerMove(10, 10);
  EXPECT_TRUE(stage->wantsHandCursor());
  // The flag is read when asked: the answer changes without another pointer move.
  button->useHandCursor = false;
  EXPECT_FALSE(stage->wantsHandCursor());
  // Restored so that the last check depends on the pointer's position alone.
  button->useHandCursor = true;
  stage->pointerMove(150, 150);
  EXPECT_FALSE(stage->wantsHandCursor());
}
