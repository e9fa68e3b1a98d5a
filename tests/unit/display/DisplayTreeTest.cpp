/*
 * Checks the display tree: child order, parent links, error texts, event travel, coordinates and
 * the notices sent with each frame. Small trees are built from named sprites, changed through the
 * container methods, and compared as strings of names or as logs filled by listeners. The steps
 * inside a test build on each other, so an expected value depends on the calls above it. Frame and
 * render notices arrive only when the fixture's loop is stepped, whereas tree changes and resizes
 * report at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "support/TestSupport.h"

using namespace vorn::platform;

namespace {

std::shared_ptr<Sprite> named(const std::string& n) {
  auto s = std::make_shared<Sprite>();
  s->setName(n);
  return s;
}

// Joins the child names from index 0 upwards, that is from bottom to top, so one-letter names give
// a readable order such as "cab".
std::string order(const DisplayObjectContainer& c) {
  std::string out;
  for (const auto& k : c.children()) out += k->name();
  return out;
}

class DisplayTree : public vorn::test::LoopTest {};

}  // namespace

TEST_F(DisplayTree, ChildOrderOperations) {
  auto p = named("p");
  auto a = named("a"), b = named("b"), c = named("c");
  p->addChild(a);
  p->addChild(b);
  p->addChildAt(c, 0);
  EXPECT_EQ(order(*p), "cab");
  // The index counts in the list without the moved child: taking c out of "cab" leaves "ab", and
  // index 2 puts it at the end.
  p->setChildIndex(c, 2);
  EXPECT_EQ(order(*p), "abc");
  p->addChild(a);  // an existing child moves to the top
  EXPECT_EQ(order(*p), "bca");
  // Only the two named children trade places; c keeps the middle.
  p->swapChildren(b, a);
  EXPECT_EQ(order(*p), "acb");
  EXPECT_EQ(p->getChildIndex(b), 2);
  EXPECT_EQ(p->getChildByName("c"), c);
  EXPECT_EQ(p->getChildByName("zz"), nullptr);
  EXPECT_EQ(p->removeChildAt(0), a);
  EXPECT_EQ(order(*p), "cb");
  EXPECT_EQ(a->parent(), nullptr);
  auto grand = named("g");
  c->addChild(grand);
  EXPECT_TRUE(p->contains(grand));
  // An object counts as contained in itself, and the line above shows that depth does not matter.
  EXPECT_TRUE(p->contains(p.get()));
  EXPECT_FALSE(c->contains(b));
  // Adding to another parent takes the child away from the first.
  auto q = named("q");
  q->addChild(c);
  EXPECT_EQ(order(*p), "b");
  EXPECT_EQ(c->parent(), q.get());
  p->removeChildren();
  EXPECT_EQ(p->numChildren(), 0);
}

// Each call is wrapped in a function so that it runs inside the try block below. The text is
// searched for, not compared whole, so most rows pin down only the error number.
TEST_F(DisplayTree, ErrorsUseTheRuntimeMessages) {
  auto p = named("p"), child = named("c"), stranger = named("s");
  p->addChild(child);
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string message;
  };
  // With one child, 0 and 1 are valid places to insert and 2 is the first bad one. Adding an
  // object to itself or to its own descendant would close a loop in the tree, so both give the
  // same error.
  std::vector<Case> cases = {
      {"null child", [&] { p->addChild(nullptr); }, "Error #2007: Parameter child must be non-null."},
      {"itself", [&] { p->addChild(p); }, "Error #2024"},
      {"its ancestor", [&] { child->addChild(p); }, "Error #2024"},
      {"remove a stranger", [&] { p->removeChild(stranger); }, "Error #2025"},
      {"index past the end", [&] { p->addChildAt(stranger, 2); }, "Error #2006"},
      {"negative index", [&] { p->getChildAt(-1); }, "Error #2006"},
      {"set index of a stranger", [&] { p->setChildIndex(stranger, 0); }, "Error #2025"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  EXPECT_EQ(order(*p), "c");  // nothing changed
}

TEST_F(DisplayTree, AddedAndStageNotices) {
  auto stage = std::make_shared<Stage>(100, 100);
  auto parent = named("parent"), child = named("child"), grand = named("grand");
  // Joined before any listener exists, so this step leaves nothing in the log.
  child->addChild(grand);
  std::vector<std::string> log;
  auto note = [&](DisplayObject& o, const char* type) {
    // The listener outlives the call to note, so the parameter type is copied. The reference o
    // leads to the object itself, which lives until the test ends.
    o.addEventListener(type, [&log, &o, type](Event& e) {
      log.push_back(o.name() + ":" + type + (e.target() == &o ? "" : "<-bubbled"));
    });
  };
  for (auto* o : std::initializer_list<DisplayObject*>{parent.get(), child.get(), grand.get()})
    for (auto* t : {Event::ADDED, Event::ADDED_TO_STAGE, Event::REMOVED, Event::REMOVED_FROM_STAGE}) note(*o, t);

  parent->addChild(child);  // not on a stage yet
  // "added" bubbles from the child to its new parent. The grandchild stays silent, because its own
  // parent has not changed.
  EXPECT_EQ(log, (std::vector<std::string>{"child:added", "parent:added<-bubbled"}));
  log.clear();
  stage->addChild(parent);
  // "addedToStage" goes to every object of the joined branch, parents before children, and does
  // not bubble; otherwise the parent would log it again for each descendant.
  EXPECT_EQ(log, (std::vector<std::string>{"parent:added", "parent:addedToStage", "child:addedToStage",
                                           "grand:addedToStage"}));
  EXPECT_EQ(grand->stage(), stage.get());
  // The root is the topmost object below the stage, not the stage itself.
  EXPECT_EQ(grand->root(), parent.get());
  log.clear();
  parent->removeChild(child);
  // The old parent still hears "removed", so that notice needs the path as it was before the
  // removal. The stage notices for the branch follow it.
  EXPECT_EQ(log, (std::vector<std::string>{"child:removed", "parent:removed<-bubbled", "child:removedFromStage",
                                           "grand:removedFromStage"}));
  EXPECT_EQ(grand->stage(), nullptr);
}

TEST_F(DisplayTree, EventsTravelCaptureTargetBubble) {
  auto stage = std::make_shared<Stage>(100, 100);
  auto outer = named("outer"), inner = named("inner");
  stage->addChild(outer);
  outer->addChild(inner);
  std::string trail;
  stage->addEventListener("poke", [&](Event& e) { trail += "S" + std::to_string(int(e.eventPhase())); }, true);
  outer->addEventListener("poke", [&](Event& e) { trail += "O" + std::to_string(int(e.eventPhase())); });
  inner->addEventListener("poke", [&](Event& e) { trail += "I" + std::to_string(int(e.eventPhase())); });
  // The second argument makes the event bubble; without it the outer sprite's listener would not
  // run.
  inner->dispatchEvent(Event("poke", true));
  // The digits are the phases: 1 on the way down, 2 at the target, 3 on the way up. The stage
  // listener hears phase 1 because it was registered for capture.
  EXPECT_EQ(trail, "S1I2O3");
}

TEST_F(DisplayTree, BoundsAndCoordinates) {
  auto stage = std::make_shared<Stage>(400, 400);
  auto holder = named("holder");
  holder->setX(100);
  holder->setY(50);
  holder->setScaleX(2);
  holder->setScaleY(2);
  auto box = std::make_shared<Shape>();
  box->graphics().beginFill(0xFF0000);
  box->graphics().drawRect(0, 0, 10, 20);
  box->setX(5);
  holder->addChild(box);
  stage->addChild(holder);

  EXPECT_DOUBLE_EQ(box->width(), 10);
  EXPECT_DOUBLE_EQ(holder->width(), 20);  // the bounds (5..15) scaled by 2, not from the origin
  // In x, 5 to 15 doubled plus 100 gives 110 to 130; in y, 0 to 20 doubled plus 50 gives 50 to 90.
  EXPECT_EQ(box->getBounds(stage.get()), (Rectangle{110, 50, 20, 40}));
  // From the inside out: (1 + 5) * 2 + 100 = 112 and 1 * 2 + 50 = 52.
  Point g = box->localToGlobal({1, 1});
  EXPECT_DOUBLE_EQ(g.x, 112);
  EXPECT_DOUBLE_EQ(g.y, 52);
  Point l = box->globalToLocal({112, 52});
  EXPECT_NEAR(l.x, 1, 1e-9);
  EXPECT_NEAR(l.y, 1, 1e-9);
  // Setting a width changes the scale, 30 / 10 = 3, not the drawing. The box then spans 110 to 170
  // on the stage, which is why x = 115 hits below and x = 100 misses.
  box->setWidth(30);
  EXPECT_DOUBLE_EQ(box->scaleX(), 3);
  EXPECT_TRUE(box->hitTestPoint(115, 60, true));
  EXPECT_FALSE(box->hitTestPoint(100, 60, true));
  stage->pointerMove(120, 70);
  // The pointer is given in stage units and read in the holder's own: (120 - 100) / 2 = 10.
  EXPECT_DOUBLE_EQ(holder->mouseX(), 10);
  EXPECT_DOUBLE_EQ(holder->mouseY(), 10);
}

TEST_F(DisplayTree, GradientBoxMapsTheGradientSpaceOntoTheBox) {
  Matrix m;
  m.createGradientBox(200, 100, 0, 10, 20);
  // These points are the left and right ends of the gradient space. Its 1638.4 units shrink to the
  // box width of 200, starting at 10, and its centre line lands at 20 + 100 / 2 = 70.
  Point left = m.transformPoint({-819.2, 0}), right = m.transformPoint({819.2, 0});
  EXPECT_NEAR(left.x, 10, 1e-9);
  EXPECT_NEAR(right.x, 210, 1e-9);
  EXPECT_NEAR(left.y, 70, 1e-9);
  Matrix inv = m.inverted();
  Point back = inv.transformPoint(right);
  EXPECT_NEAR(back.x, 819.2, 1e-9);
}

TEST_F(DisplayTree, EnterFrameReachesEveryListenerOnStageOrNot) {
  auto stage = std::make_shared<Stage>(10, 10);
  auto second = std::make_shared<Stage>(10, 10);  // a second stage must not double the notices
  auto onStage = named("on"), offStage = named("off");
  stage->addChild(onStage);
  int on = 0, off = 0, exits = 0;
  onStage->addEventListener(Event::ENTER_FRAME, [&](Event&) { ++on; });
  offStage->addEventListener(Event::ENTER_FRAME, [&](Event&) { ++off; });
  offStage->addEventListener(Event::EXIT_FRAME, [&](Event&) { ++exits; });
  loop.stepFrames(2);
  EXPECT_EQ(on, 2);
  EXPECT_EQ(off, 2);
  EXPECT_EQ(exits, 2);
  offStage.reset();  // gone: no notice reaches it any more
  loop.stepFrame();
  // The remaining listener is still served after another one has gone.
  EXPECT_EQ(on, 3);
}

TEST_F(DisplayTree, RenderNoticeOnlyAfterInvalidateAndOnlyOnTheStage) {
  auto stage = std::make_shared<Stage>(10, 10);
  auto onStage = named("on"), offStage = named("off");
  stage->addChild(onStage);
  int on = 0, off = 0;
  onStage->addEventListener(Event::RENDER, [&](Event&) { ++on; });
  offStage->addEventListener(Event::RENDER, [&](Event&) { ++off; });
  loop.stepFrame();
  EXPECT_EQ(on, 0);
  stage->invalidate();
  loop.stepFrame();
  // The second step shows that one invalidate pays for a single notice.
  loop.stepFrame();
  EXPECT_EQ(on, 1);
  EXPECT_EQ(off, 0);
}

TEST_F(DisplayTree, ResizeNotice) {
  auto stage = std::make_shared<Stage>(10, 10);
  int resizes = 0;
  stage->addEventListener(Event::RESIZE, [&](Event&) { ++resizes; });
  // The size stays the same, so this call must not count as a resize.
  stage->setSize(10, 10);
  stage->setSize(20, 10);
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(stage->stageWidth(), 20);
  // Follows the stage width until setFullScreenSize gives it a value of its own.
  EXPECT_EQ(stage->fullScreenWidth(), 20);
  stage->setFullScreenSize(1920, 1080);
  EXPECT_EQ(stage->fullScreenWidth(), 1920);
}
