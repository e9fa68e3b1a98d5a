// The interactive control base on the manual frame pump: the deferred state
// step, the state table, skins, the touch area and the long press, with the
// pointer going in through the stage.
#include <gtest/gtest.h>

#include <any>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/bundles/BundleManager.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/MouseEvent.h"
#include "platform/display/Stage.h"
#include "support/TestSupport.h"
#include "toolkit/GUIConfig.h"
#include "toolkit/control/UIControlInteractable.h"

using namespace vorn::platform;
using vorn::toolkit::GUIConfig;
using vorn::toolkit::StateName;
using vorn::toolkit::UIControlInteractable;

namespace {

using FilterList = std::vector<std::shared_ptr<BitmapFilter>>;

// A 40 x 20 control that records the state changes it applies. Its size is
// its own, as a text input's is, so the touch area is measured from it even
// before the drawing below is made.
class Probe : public UIControlInteractable {
 public:
  double width() const override { return 40; }
  double height() const override { return 20; }
  explicit Probe(BundleManager& bundles) : UIControlInteractable(bundles) {
    states()->push_back("focusOut");
    states()->push_back("focusIn");
  }
  std::vector<std::pair<StateName, StateName>> changes;
  int configured = 0;
  int released = 0;

 protected:
  bool draw() override {
    if (!UIControlInteractable::draw()) return false;
    graphics().beginFill(0x336699);
    graphics().drawRect(0, 0, 40, 20);
    graphics().endFill();
    return true;
  }
  bool clear() override {
    graphics().clear();
    return UIControlInteractable::clear();
  }
  void changeState(const StateName& oldState, const StateName& newState) override {
    changes.emplace_back(oldState, newState);
    UIControlInteractable::changeState(oldState, newState);
  }
  void configListeners() override { ++configured; }
  void removeListeners() override { ++released; }
};

// A skin that is itself statable: it follows the control's state.
class ProbeSkin : public UIControlInteractable {
 public:
  explicit ProbeSkin(BundleManager& bundles) : UIControlInteractable(bundles) {}
};

std::shared_ptr<ColorMatrixFilter> brighter() {
  return std::make_shared<ColorMatrixFilter>(
      std::array<double, 20>{1.3, 0, 0, 0, 0, 0, 1.3, 0, 0, 0, 0, 0, 1.3, 0, 0, 0, 0, 0, 1, 0});
}

class UIControlInteractableTest : public vorn::test::LoopTest {
 protected:
  ~UIControlInteractableTest() override { GUIConfig::setIsTouchDevice(false); }

  std::shared_ptr<Probe> make() {
    auto p = std::make_shared<Probe>(bundles);
    p->setX(50);
    p->setY(50);
    return p;
  }
  // On the stage, drawn, and past the first state step.
  std::shared_ptr<Probe> shown() {
    auto p = make();
    stage->addChild(p);
    loop.stepFrame();
    p->changes.clear();
    return p;
  }

  BundleManager bundles;
  std::shared_ptr<Stage> stage = std::make_shared<Stage>(400, 300);
};

}  // namespace

TEST_F(UIControlInteractableTest, EnabledMovesBetweenNoStateAndDisabled) {
  auto p = make();
  EXPECT_TRUE(p->enabled());
  EXPECT_EQ(p->state(), std::nullopt);
  EXPECT_EQ(*p->states(), (std::vector<std::string>{"disabled", "focusOut", "focusIn"}));
  p->setStatesProperty("disabled", "alpha", 0.25);

  // Not drawn: the state changes at once, the recorded values wait for a
  // drawing.
  p->setEnabled(false);
  EXPECT_EQ(p->state(), "disabled");
  EXPECT_FALSE(p->mouseEnabled);
  EXPECT_FALSE(p->buttonMode);
  loop.stepFrame();
  EXPECT_TRUE(p->changes.empty());
  EXPECT_EQ(p->alpha(), 1);

  stage->addChild(p);
  EXPECT_TRUE(p->drawn());
  EXPECT_EQ(p->alpha(), 1);  // at the frame boundary, not before
  loop.stepFrame();
  EXPECT_EQ(p->alpha(), 0.25);
  ASSERT_EQ(p->changes.size(), 1u);
  EXPECT_EQ(p->changes[0], (std::pair<StateName, StateName>{std::nullopt, "disabled"}));

  // A disabled control lets the pointer through, children included.
  stage->pointerDown(60, 60);
  EXPECT_EQ(stage->hitTarget(60, 60), stage.get());
  stage->pointerUp(60, 60);

  p->setEnabled(true);
  EXPECT_EQ(p->state(), std::nullopt);
  EXPECT_TRUE(p->mouseEnabled && p->mouseChildren && p->buttonMode && p->useHandCursor);
  loop.stepFrame();
  EXPECT_EQ(p->appliedState(), std::nullopt);
  EXPECT_EQ(p->alpha(), 0.25);  // leaving a state restores nothing
  EXPECT_EQ(stage->hitTarget(60, 60), p.get());
}

TEST_F(UIControlInteractableTest, OneStateStepPerFrameAppliesOnlyTheLastChange) {
  auto p = shown();
  p->setState(std::string("focusIn"));
  p->setState(std::string("focusOut"));
  EXPECT_EQ(p->state(), "focusOut");  // requested at once
  EXPECT_EQ(p->appliedState(), std::nullopt);
  loop.stepFrame();
  ASSERT_EQ(p->changes.size(), 1u);
  EXPECT_EQ(p->changes[0], (std::pair<StateName, StateName>{std::nullopt, "focusOut"}));
  EXPECT_EQ(p->appliedState(), "focusOut");

  // Undone within the frame: nothing is applied.
  p->changes.clear();
  p->setState(std::string("focusIn"));
  p->setState(std::string("focusOut"));
  loop.stepFrame();
  EXPECT_TRUE(p->changes.empty());

  // Setting the requested state again schedules nothing.
  p->setState(std::string("focusOut"));
  loop.stepFrames(2);
  EXPECT_TRUE(p->changes.empty());

  // The next change applies against what was applied last.
  p->setState(std::string("focusIn"));
  loop.stepFrame();
  ASSERT_EQ(p->changes.size(), 1u);
  EXPECT_EQ(p->changes[0], (std::pair<StateName, StateName>{"focusOut", "focusIn"}));

  // The render notice runs the step too, when it is the first to come.
  p->changes.clear();
  p->setState(std::string("focusOut"));
  stage->invalidate();
  p->dispatchEvent(Event(Event::RENDER));
  EXPECT_EQ(p->changes.size(), 1u);
  loop.stepFrame();
  EXPECT_EQ(p->changes.size(), 1u);
}

TEST_F(UIControlInteractableTest, RecordedValuesAndWhatLeavingAStateKeeps) {
  auto p = shown();
  auto f = brighter();
  // Blanks after the commas are ignored: all three states get f.
  p->setStatesProperty("focusIn, focusOut, disabled", "filters", FilterList{f});
  for (const char* s : {"focusIn", "focusOut", "disabled"}) {
    ASSERT_EQ(p->stateTable().count(s), 1u) << s;
    EXPECT_EQ(std::any_cast<FilterList>(p->stateTable().at(s).at("filters")), FilterList{f}) << s;
  }
  EXPECT_EQ(p->stateTable().size(), 3u);

  // Only focusIn sets the alpha; it stays in force after focusOut.
  p->setStatesProperty("focusIn", "alpha", 0.5);
  p->setState(std::string("focusIn"));
  loop.stepFrame();
  EXPECT_EQ(p->alpha(), 0.5);
  ASSERT_EQ(p->filterList().size(), 1u);
  p->setFilters({});
  p->setState(std::string("focusOut"));
  loop.stepFrame();
  EXPECT_EQ(p->alpha(), 0.5);
  EXPECT_EQ(p->filterList().size(), 1u);  // focusOut records the filters too
}

TEST_F(UIControlInteractableTest, RefusedStatesAndProperties) {
  auto p = shown();
  p->setState(std::string("focusIn"));
  EXPECT_THROW(p->setState(std::string("hover")), std::invalid_argument);
  EXPECT_EQ(p->state(), "focusIn");
  p->setState(std::string(""));  // the empty text is always accepted
  EXPECT_EQ(p->state(), "");
  loop.stepFrame();
  EXPECT_EQ(p->appliedState(), "");

  EXPECT_THROW(p->setStatesProperty("focusIn", "state", std::string("focusOut")), std::invalid_argument);
  EXPECT_THROW(p->setStatesProperty("focusIn", "colour", 3.0), std::out_of_range);
  EXPECT_TRUE(p->stateTable().empty());

  // A value that does not fit its property is logged and skipped; the
  // state's other values still arrive.
  p->setStatesProperty("focusOut", "alpha", std::string("half"));
  p->setStatesProperty("focusOut", "visible", false);
  p->setState(std::string("focusOut"));
  loop.stepFrame();
  EXPECT_FALSE(p->visible());
  EXPECT_EQ(p->alpha(), 1);
  EXPECT_TRUE(console.contains("alpha not set in state \"focusOut\""));
}

TEST_F(UIControlInteractableTest, ClearingRecords) {
  auto p = make();
  p->setStatesProperty("focusIn,focusOut", "alpha", 0.5);
  p->setStatesProperty("focusIn", "visible", false);

  // The first record still holds another value afterwards; the second one
  // is cleared all the same, and goes as it is left empty.
  p->clearStatesProterty("focusIn, focusOut", "alpha");
  ASSERT_EQ(p->stateTable().size(), 1u);
  EXPECT_EQ(p->stateTable().at("focusIn").size(), 1u);
  EXPECT_EQ(p->stateTable().at("focusIn").count("visible"), 1u);

  p->clearStatesProterty("disabled", "alpha");  // nothing recorded: nothing happens
  p->setStatesProperty("disabled", "alpha", 0.1);
  p->clearStates(" focusIn , disabled ");
  EXPECT_TRUE(p->stateTable().empty());
}

TEST_F(UIControlInteractableTest, SkinFollowsTheStateAndSitsAtTheBottom) {
  auto p = make();
  auto skin = std::make_shared<ProbeSkin>(bundles);
  p->setState(std::string("focusOut"));
  p->setSkin(skin);
  EXPECT_EQ(skin->states(), p->states());  // the same list object
  EXPECT_EQ(skin->state(), "focusOut");
  EXPECT_EQ(skin->parent(), nullptr);  // not drawn yet

  stage->addChild(p);
  EXPECT_EQ(skin->parent(), nullptr);  // the state step attaches it
  loop.stepFrame();
  EXPECT_EQ(skin->parent(), p.get());
  EXPECT_EQ(p->getChildIndex(skin.get()), 0);

  p->setState(std::string("focusIn"));
  EXPECT_EQ(skin->state(), "focusIn");  // at once

  // A new skin on a drawn control goes in at once; the old one goes out.
  auto other = std::make_shared<ProbeSkin>(bundles);
  p->setSkin(other);
  EXPECT_EQ(skin->parent(), nullptr);
  EXPECT_EQ(other->parent(), p.get());
  EXPECT_EQ(other->state(), "focusIn");

  stage->removeChild(p);
  EXPECT_EQ(other->parent(), nullptr);
  EXPECT_EQ(p->configured, 1);
  EXPECT_EQ(p->released, 1);
}

TEST_F(UIControlInteractableTest, TouchAreaTwiceTheSizeAroundTheControl) {
  GUIConfig::setIsTouchDevice(true);
  auto p = shown();
  int presses = 0;
  auto counting = p->listen(MouseEvent::MOUSE_DOWN, [&](Event&) { ++presses; });

  // Outside the drawing, inside the touch area to be.
  stage->pointerDown(35, 45);
  stage->pointerUp(35, 45);
  EXPECT_EQ(presses, 0);

  p->setUseHitArea(true);
  ASSERT_NE(p->hitArea(), nullptr);
  EXPECT_EQ(p->getChildIndex(p->hitArea().get()), 0);
  EXPECT_EQ(p->hitArea()->graphics().bounds(), (Rectangle{-20, -10, 80, 40}));
  EXPECT_EQ(p->hitArea()->graphics().items().at(0).fill.alpha, 0);
  stage->pointerDown(35, 45);
  stage->pointerUp(35, 45);
  EXPECT_EQ(presses, 1);

  // A redraw measures the control without its old area.
  p->invalidate();
  EXPECT_EQ(p->hitArea()->graphics().bounds(), (Rectangle{-20, -10, 80, 40}));
  p->setHitAreaCoeffRect({0, 0, 1.5, 1});
  EXPECT_EQ(p->hitArea()->graphics().bounds(), (Rectangle{0, 0, 60, 20}));

  p->setUseHitArea(false);
  EXPECT_EQ(p->hitArea()->parent(), nullptr);

  // Without touch input there is no enlarged area.
  GUIConfig::setIsTouchDevice(false);
  auto q = make();
  q->setUseHitArea(true);
  stage->addChild(q);
  EXPECT_EQ(q->hitArea(), nullptr);
}

TEST_F(UIControlInteractableTest, LongPressAtFiveHundredMilliseconds) {
  struct Case {
    int heldMs;
    int expected;
  };
  for (Case c : {Case{499, 0}, Case{500, 1}, Case{2000, 1}}) {
    SCOPED_TRACE(c.heldMs);
    auto p = shown();
    std::vector<Event*> heard;
    bool bubbled = false;
    // On the stage, above the control: the event bubbles to it.
    auto h = stage->listen(UIControlInteractable::LONG_MOUSE_DOWN, [&](Event& e) {
      heard.push_back(&e);
      bubbled = e.bubbles() && e.target() == p.get();
    });
    stage->pointerDown(60, 60);
    loop.advance(c.heldMs);
    stage->pointerUp(60, 60);
    loop.advance(1000);
    EXPECT_EQ(int(heard.size()), c.expected);
    if (c.expected) {
      EXPECT_TRUE(bubbled);
    }
    stage->removeChild(p);
  }
}

TEST_F(UIControlInteractableTest, WhatEndsALongPress) {
  auto p = shown();
  int heard = 0;
  auto h = p->listen(UIControlInteractable::LONG_MOUSE_DOWN, [&](Event&) { ++heard; });

  // A release anywhere on the screen.
  stage->pointerDown(60, 60);
  loop.advance(300);
  stage->pointerUp(300, 250);
  loop.advance(500);
  EXPECT_EQ(heard, 0);

  // Sliding off the control.
  stage->pointerDown(60, 60);
  loop.advance(300);
  stage->pointerMove(200, 200);
  loop.advance(500);
  EXPECT_EQ(heard, 0);
  stage->pointerUp(200, 200);

  // Leaving the main display tree.
  stage->pointerDown(60, 60);
  stage->removeChild(p);
  loop.advance(1000);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(loop.pendingTimers(), 0u);

  // Nobody listening: the press simply ends.
  h.reset();
  stage->addChild(p);
  stage->pointerDown(60, 60);
  EXPECT_EQ(loop.pendingTimers(), 1u);
  loop.advance(600);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}
