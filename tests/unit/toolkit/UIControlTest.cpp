// The control base: drawing with the main display tree, redrawing, property
// validation at the frame boundary and the tutorial mark.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/bundles/BundleManager.h"
#include "platform/display/Stage.h"
#include "support/TestSupport.h"
#include "toolkit/control/UIControl.h"
#include "toolkit/control/events/UIEvent.h"

using namespace vorn::platform;
using vorn::toolkit::UIControl;
using vorn::toolkit::UIEvent;

namespace {

// Writes down its drawings, clearings and commits.
class Recorder : public UIControl {
 public:
  explicit Recorder(BundleManager& bundles, std::vector<std::string>& log) : UIControl(bundles), log_(log) {
    drawn_ = listen("draw", [this](Event&) { log_.push_back("draw event"); });
  }
  void commitProperies() override { log_.push_back("commit"); }

 protected:
  bool draw() override {
    if (!UIControl::draw()) return false;
    log_.push_back("draw");
    return true;
  }
  bool clear() override {
    log_.push_back("clear");
    return UIControl::clear();
  }

 private:
  std::vector<std::string>& log_;
  ListenerHandle drawn_;
};

class UIControlTest : public vorn::test::LoopTest {
 protected:
  std::shared_ptr<Recorder> make() { return std::make_shared<Recorder>(bundles, log); }
  // Records the tutorial notices that reach the stage.
  void listenForTutor() {
    for (const char* type : {UIEvent::TUTOR_CONTOL_DRAWED, UIEvent::TUTOR_CONTOL_CLEARED})
      tutorHandles.push_back(stage->listen(type, [this](Event& e) {
        log.push_back(std::string(e.type()) + (dynamic_cast<UIEvent*>(&e) && e.bubbles() ? " (bubbled)" : ""));
      }));
  }

  BundleManager bundles;
  std::vector<std::string> log;
  std::vector<ListenerHandle> tutorHandles;
  std::shared_ptr<Stage> stage = std::make_shared<Stage>(200, 200);
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(UIControlTest, DrawsWithTheTreeAndRedrawsOnInvalidate) {
  auto c = make();
  c->invalidate();  // off the stage: nothing to draw
  EXPECT_TRUE(log.empty());
  auto holder = std::make_shared<Sprite>();
  holder->addChild(c);
  EXPECT_FALSE(c->drawn());
  stage->addChild(holder);  // joining with an ancestor counts
  EXPECT_TRUE(c->drawn());
  c->invalidate();
  stage->removeChild(holder);
  EXPECT_FALSE(c->drawn());
  EXPECT_EQ(log, (Lines{"draw", "draw event", "clear", "draw", "draw event", "clear"}));
}

TEST_F(UIControlTest, PropertyValidationCommitsOncePerFrame) {
  auto c = make();
  c->invalidateProperties();
  c->invalidateProperties();
  EXPECT_TRUE(log.empty());
  loop.stepFrame();
  EXPECT_EQ(log, (Lines{"commit"}));
  loop.stepFrame();
  EXPECT_EQ(log.size(), 1u);
  c->invalidateProperties();
  c->validateNow();
  EXPECT_EQ(log.size(), 2u);
  loop.stepFrame();
  EXPECT_EQ(log.size(), 2u);  // the request was settled by validateNow
}

TEST_F(UIControlTest, TutorMarkWaitsForTheDrawing) {
  listenForTutor();
  auto c = make();
  c->setTutor(true);  // not drawn: waits
  EXPECT_TRUE(log.empty());
  stage->addChild(c);
  EXPECT_EQ(log, (Lines{"draw", "draw event", "tutorControlDrawed (bubbled)"}));

  // Clearing a marked control says so; the wait is over, so the next
  // drawing sends nothing.
  log.clear();
  c->invalidate();
  EXPECT_EQ(log, (Lines{"clear", "tutorControlCleared (bubbled)", "draw", "draw event"}));

  // Marking again while drawn sends at once; the same value again does not.
  log.clear();
  c->setTutor(false);
  c->setTutor(true);
  c->setTutor(true);
  EXPECT_EQ(log, (Lines{"tutorControlDrawed (bubbled)"}));

  // Unmarking ends a wait.
  auto d = make();
  d->setTutor(true);
  d->setTutor(false);
  log.clear();
  stage->addChild(d);
  stage->removeChild(d);
  EXPECT_EQ(log, (Lines{"draw", "draw event", "clear"}));
}
