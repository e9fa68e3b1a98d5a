/*
 * Takes a loading bar through its life on a stage whose clock the test moves by hand. Timers start
 * with construction, the layout is built on first attachment, and removal gives up the picture,
 * the label and the timers. The indicator moves by itself on each frame until a progress source
 * reports something above zero; from then on it follows the reports. A controllable source and a
 * log of the pictures made show what the bar listens to and which pixels it still holds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/events/ProgressEvent.h"
#include "core/ProgressSource.h"
#include "support/TestSupport.h"
#include "toolkit/GUIConfig.h"
#include "toolkit/ScaleSettings.h"
#include "toolkit/controls/PreloaderImages.h"
#include "toolkit/controls/PreloaderProgressBar.h"

using namespace vorn;
using platform::Bitmap;
using platform::BitmapData;
using toolkit::PictureFactory;
using toolkit::PreloaderImages;
using toolkit::PreloaderProgressBar;

namespace {

// A progress source run by the test. Assigning the value changes it silently, while report() also
// announces it, so a test can tell whether the bar read the source when it was given or heard an
// event.
class Source : public core::ProgressSource {
 public:
  double value = 0;
  double progress() const override { return value; }
  platform::EventDispatcher& progressDispatcher() override { return dispatcher; }
  void report(double p) {
    // The value is stored before the event goes out, so a listener that asks for progress() while
    // handling it gets the new number.
    value = p;
    dispatcher.dispatchEvent(platform::ProgressEvent(platform::ProgressEvent::PROGRESS, p, 1));
  }
  platform::EventDispatcher dispatcher;
};

// Small pictures that remember what they made, and whether every earlier
// picture had released its pixels by the time the next one was made.
struct PictureLog {
  // Holding the data here keeps the objects alive after the bar has dropped them, so disposed()
  // can still be asked.
  std::vector<std::shared_ptr<BitmapData>> made;
  std::vector<int> indexes;
  bool earlierStillHeld = false;
  PictureFactory factory(int index) {
    // The function captures the log by address, so the log must outlive each bar that may still
    // call it.
    return [this, index] {
      for (const auto& m : made)
        if (!m->disposed()) earlierStillHeld = true;
      // The index in the low bits gives each picture its own colour.
      auto data = std::make_shared<BitmapData>(8, 4, false, 0xFF000000u | std::uint32_t(index));
      made.push_back(data);
      indexes.push_back(index);
      return std::make_shared<Bitmap>(data);
    };
  }
  std::vector<PictureFactory> factories(int n) {
    std::vector<PictureFactory> v;
    for (int i = 0; i < n; ++i) v.push_back(factory(i));
    return v;
  }
};

class PreloaderProgressBarTest : public test::LoopTest {
 protected:
  PreloaderProgressBarTest() {
    // The scale must be set up before the root reads it below.
    toolkit::ScaleSettings::init(1920, 1080, 320, "Android Linux");
    stage->setFullScreenSize(1920, 1080);
    root->setScaleX(toolkit::ScaleSettings::scale());
    root->setScaleY(toolkit::ScaleSettings::scale());
    stage->addChild(root);
  }
  ~PreloaderProgressBarTest() override {
    // Scale and interface settings are static, so they are put back for the tests that follow.
    toolkit::ScaleSettings::resetForTesting();
    toolkit::GUIConfig::resetForTesting();
  }
  std::shared_ptr<PreloaderProgressBar> bar(int pictures, std::vector<std::string> texts, std::uint32_t delimiter = 1) {
    // Pictures change every 15000 ms and texts every 10000 ms. A delimiter of 1 leaves progress
    // undivided.
    return std::make_shared<PreloaderProgressBar>(log.factories(pictures), std::move(texts), 15000, 10000, delimiter);
  }
  std::shared_ptr<platform::Stage> stage = std::make_shared<platform::Stage>(1920, 1080);
  std::shared_ptr<platform::Sprite> root = std::make_shared<platform::Sprite>();
  std::shared_ptr<Source> source = std::make_shared<Source>();
  PictureLog log;
};

}  // namespace

TEST_F(PreloaderProgressBarTest, LayoutOnFirstAttachment) {
  // Any colour but black will do: it proves that the black found later was set by the bar.
  stage->setColor(0x123456);
  auto b = bar(2, {"один", "two"});
  EXPECT_EQ(b->numChildren(), 0);  // nothing drawn before attachment
  EXPECT_EQ(b->indicator(), nullptr);
  // Attachment builds the layout at once; the checks below run without moving the clock.
  root->addChild(b);

  EXPECT_EQ(stage->color(), 0x000000u);
  // The side padding is negative because the artwork is wider than the screen: a logo of 1224
  // units on 1102.2 visible ones overhangs by about 60 on each side.
  EXPECT_EQ(b->padX(), -60);
  EXPECT_EQ(b->padY(), 60);
  // Bottom to top: picture, label, logo, indicator.
  ASSERT_EQ(b->numChildren(), 4);
  EXPECT_EQ(b->getChildAt(0), b->picture());
  EXPECT_EQ(b->getChildAt(1), b->label());
  EXPECT_EQ(b->getChildAt(2), b->logo());
  EXPECT_EQ(b->getChildAt(3), b->indicator());

  EXPECT_EQ(b->picture()->x(), -60);
  EXPECT_EQ(b->picture()->y(), 60);
  EXPECT_TRUE(b->picture()->smoothing());
  EXPECT_EQ(b->logo()->x(), -60);
  EXPECT_EQ(b->logo()->y(), 207);
  EXPECT_EQ(b->logo()->bitmapData()->width(), 1224);
  EXPECT_EQ(b->indicator()->x(), 190);
  EXPECT_EQ(b->indicator()->y(), 378);
  EXPECT_EQ(b->indicator()->barWidth(), 747);
  EXPECT_EQ(b->indicator()->barHeight(), 5);

  auto label = b->label();
  // 90 + 500 - 28 = 562, with the 60 being the vertical padding.
  EXPECT_EQ(label->y(), 60 * 1.5 + 500 - 28);
  EXPECT_EQ(label->text(), "ОДИН");
  EXPECT_EQ(label->defaultTextFormat().font, "Open Sans");
  EXPECT_EQ(label->defaultTextFormat().bold, true);
  EXPECT_EQ(label->defaultTextFormat().size, 18);
  EXPECT_EQ(label->defaultTextFormat().color, 0xFFFFFFu);
  EXPECT_EQ(label->autoSize(), "center");
  EXPECT_FALSE(label->selectable());
  // Centred across the visible design area (1102.2 units wide).
  EXPECT_NEAR(label->x() + label->boxWidth() / 2, 1920 / toolkit::ScaleSettings::scale() / 2, 0.5);

  EXPECT_TRUE(b->idleAnimationRunning());
  EXPECT_DOUBLE_EQ(b->indicator()->progress(), 0.2);
}

TEST_F(PreloaderProgressBarTest, TabletLayoutCropsTheSides) {
  // Replaces the phone settings of the fixture. The root keeps its earlier scale, but the values
  // checked here are in unscaled units.
  toolkit::ScaleSettings::init(2560, 1600, 320, "Android Linux");
  stage->setFullScreenSize(2560, 1600);
  auto b = bar(1, {"x"});
  root->addChild(b);
  EXPECT_EQ(b->padX(), -100);
  EXPECT_EQ(b->padY(), 70);
  // The indicator moves with the side padding: 250 - 100 = 150 here and 250 - 60 = 190 on the
  // phone.
  EXPECT_EQ(b->indicator()->x(), 150);
}

TEST_F(PreloaderProgressBarTest, OnePictureAndOneTextNeedNoTimers) {
  auto b = bar(1, {"Загружаемся"});
  EXPECT_FALSE(b->hasImageTimer());
  EXPECT_FALSE(b->hasTextTimer());
  root->addChild(b);
  auto picture = b->picture();
  // Long enough for four picture changes and six text changes, had there been timers.
  loop.advance(60000);
  EXPECT_EQ(b->picture(), picture);
  EXPECT_EQ(b->label()->text(), "ЗАГРУЖАЕМСЯ");
  EXPECT_EQ(log.made.size(), 1u);
}

TEST_F(PreloaderProgressBarTest, ThreeTextsRotateOnTheTimerStartedAtConstruction) {
  auto b = bar(1, {"first", "second", "third"});
  EXPECT_TRUE(b->hasTextTimer());
  loop.advance(4000);  // the timer runs before the bar is attached
  root->addChild(b);
  EXPECT_EQ(b->label()->text(), "FIRST");
  // 4000 + 5999 = 9999 ms since construction, one short of the first change.
  loop.advance(5999);
  EXPECT_EQ(b->label()->text(), "FIRST");
  loop.advance(1);  // 10 s after construction
  EXPECT_EQ(b->label()->text(), "SECOND");
  loop.advance(10000);
  EXPECT_EQ(b->label()->text(), "THIRD");
  loop.advance(10000);
  EXPECT_EQ(b->label()->text(), "FIRST");
  EXPECT_EQ(b->currentTextIndex(), 0);
}

TEST_F(PreloaderProgressBarTest, TextTicksBeforeAttachmentDoNotAdvance) {
  auto b = bar(1, {"a", "b", "c"});
  // Ticks come at 10 and 20 seconds. Without a label they leave the index alone, so the first text
  // is not skipped.
  loop.advance(25000);  // two ticks with no label yet
  root->addChild(b);
  EXPECT_EQ(b->label()->text(), "A");
}

TEST_F(PreloaderProgressBarTest, PicturesRotateHoldingOneAtATime) {
  auto b = bar(3, {"x"});
  EXPECT_TRUE(b->hasImageTimer());
  loop.advance(15000);  // a tick before attachment does nothing
  EXPECT_TRUE(log.made.empty());
  root->addChild(b);
  EXPECT_EQ(log.indexes, (std::vector<int>{0}));
  // The third change passes the end of the list, so picture 0 is made anew, because its first copy
  // has been disposed of.
  loop.advance(15000);
  loop.advance(15000);
  loop.advance(15000);
  EXPECT_EQ(log.indexes, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_FALSE(log.earlierStillHeld) << "a picture was made while the previous one still held its pixels";
  // The bound leaves out the last entry, which is the picture on show and must still have its
  // pixels.
  for (std::size_t i = 0; i + 1 < log.made.size(); ++i) EXPECT_TRUE(log.made[i]->disposed()) << i;
  EXPECT_FALSE(log.made.back()->disposed());
  EXPECT_EQ(b->getChildAt(0), b->picture());  // always at the bottom
  EXPECT_EQ(b->numChildren(), 4);
}

TEST_F(PreloaderProgressBarTest, DetachmentReleasesPictureLabelAndTimers) {
  auto b = bar(2, {"a", "b"});
  b->setProgressDispatcher(source);
  root->addChild(b);
  // Taken before the removal, since the bar forgets its picture there.
  auto shown = log.made.back();
  root->removeChild(b);
  EXPECT_TRUE(shown->disposed());
  EXPECT_EQ(b->picture(), nullptr);
  EXPECT_EQ(b->label(), nullptr);
  EXPECT_FALSE(b->hasImageTimer());
  EXPECT_FALSE(b->hasTextTimer());
  EXPECT_FALSE(b->idleAnimationRunning());
  ASSERT_EQ(b->numChildren(), 2);  // logo and indicator stay
  EXPECT_EQ(b->getChildAt(0), b->logo());
  EXPECT_EQ(b->getChildAt(1), b->indicator());

  // Not shown again: the layout is built once.
  loop.advance(60000);
  root->addChild(b);
  EXPECT_EQ(log.made.size(), 1u);
  EXPECT_EQ(b->numChildren(), 2);
  // Letting go of the source leaves the bar with nothing to listen to, and no timer may be left on
  // the loop.
  b->setProgressDispatcher(nullptr);
  EXPECT_EQ(b->progressDispatcher(), nullptr);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(PreloaderProgressBarTest, IdleAnimationClimbsAndWrapsAround) {
  auto b = bar(1, {"x"});
  root->addChild(b);
  // From here on the name means the indicator and hides the fixture's helper of the same name.
  auto& bar = *b->indicator();
  EXPECT_DOUBLE_EQ(bar.progress(), 0.2);
  loop.stepFrame();
  EXPECT_NEAR(bar.progress(), 0.205, 1e-12);
  // Ten steps of 0.005 in total: 0.2 + 0.05 = 0.25.
  loop.stepFrames(9);
  EXPECT_NEAR(bar.progress(), 0.25, 1e-9);
  double before = bar.progress();
  // Counts the ten frames already run, so that the total can be compared with the whole climb.
  int frames = 10;
  // Ends at the first drop in value, with the last value before it left in the variable. The cap
  // of 1000 keeps a bar that never wraps from looping forever.
  while (bar.progress() >= before && frames < 1000) {
    before = bar.progress();
    loop.stepFrame();
    ++frames;
  }
  // The step that found the value at 0.99 or more reset it and stepped once.
  EXPECT_GE(before, 0.99 - 1e-9);
  // A value just under 0.99 still gets one more step, so the peak stays below 0.995.
  EXPECT_LT(before, 0.995 + 1e-9);
  EXPECT_DOUBLE_EQ(bar.progress(), 0.005);
  // 0.79 / 0.005 = 158 steps up and one that wraps. Adding 0.005 repeatedly gathers rounding
  // error, which may shift the count by one.
  EXPECT_NEAR(frames, 159, 1);  // (0.99 - 0.2) / 0.005 + 1
}

TEST_F(PreloaderProgressBarTest, SegmentedProgress) {
  auto b = bar(1, {"x"}, 5);
  root->addChild(b);
  b->setProgressDispatcher(source);
  // Each of the five segments spans 0.2 and fills the bar once. A segment is left only after a
  // report has passed its end, so the order matters: 0.3 still shows 0.3 * 5 = 1.5, and the next
  // report counts from 0.2, giving 0.15 * 5 = 0.75. In the same way 0.41 shows 0.21 * 5 = 1.05,
  // and 0.45 then counts from 0.4 and shows 0.25.
  struct Step {
    double report, shown;
  } steps[] = {{0.1, 0.5}, {0.3, 1.5}, {0.35, 0.75}, {0.41, 1.05}, {0.45, 0.25}};
  for (const auto& s : steps) {
    source->report(s.report);
    EXPECT_NEAR(b->indicator()->progress(), s.shown, 1e-9) << s.report;
  }
  EXPECT_FALSE(b->idleAnimationRunning());

  // One segment: the progress itself.
  auto plain = bar(1, {"x"});
  root->addChild(plain);
  // A source of its own keeps this report away from the first bar, which is still attached.
  auto other = std::make_shared<Source>();
  plain->setProgressDispatcher(other);
  other->report(0.37);
  EXPECT_NEAR(plain->indicator()->progress(), 0.37, 1e-12);
}

TEST_F(PreloaderProgressBarTest, ZeroProgressKeepsTheIdleAnimation) {
  auto b = bar(1, {"x"});
  root->addChild(b);
  b->setProgressDispatcher(source);  // progress 0, handled at once
  EXPECT_EQ(b->indicator()->progress(), 0);
  EXPECT_TRUE(b->idleAnimationRunning());
  // The animation goes on from the reported 0, not from its starting value of 0.2.
  loop.stepFrame();
  EXPECT_NEAR(b->indicator()->progress(), 0.005, 1e-12);
  source->report(0.01);
  EXPECT_FALSE(b->idleAnimationRunning());
  EXPECT_NEAR(b->indicator()->progress(), 0.01, 1e-12);
  // Further frames must change nothing, which shows that the animation has really stopped.
  loop.stepFrames(3);
  EXPECT_NEAR(b->indicator()->progress(), 0.01, 1e-12);
}

TEST_F(PreloaderProgressBarTest, SourceSetBeforeAttachment) {
  auto b = bar(1, {"x"});
  source->value = 0.3;
  b->setProgressDispatcher(source);
  EXPECT_EQ(b->progressDispatcher(), source);
  EXPECT_EQ(b->numChildren(), 0);  // draws nothing yet
  root->addChild(b);
  // The 0.3 set before attachment is not carried over; the bar waits for the next report.
  EXPECT_DOUBLE_EQ(b->indicator()->progress(), 0.2);  // idle start
  source->report(0.4);
  EXPECT_NEAR(b->indicator()->progress(), 0.4, 1e-12);

  // The same source again is not handled again; a new one is at once, and
  // the old one is no longer heard.
  source->value = 0.9;
  // Reading the source again would show 0.9, so a steady 0.4 proves that the call did nothing.
  b->setProgressDispatcher(source);
  EXPECT_NEAR(b->indicator()->progress(), 0.4, 1e-12);
  auto next = std::make_shared<Source>();
  next->value = 0.6;
  b->setProgressDispatcher(next);
  EXPECT_NEAR(b->indicator()->progress(), 0.6, 1e-12);
  source->report(0.1);
  EXPECT_NEAR(b->indicator()->progress(), 0.6, 1e-12);
}

TEST_F(PreloaderProgressBarTest, PackagedPictures) {
  ASSERT_EQ(PreloaderImages::images().size(), 9u);
  for (const auto& make : PreloaderImages::images()) {
    auto picture = make();
    EXPECT_EQ(picture->bitmapData()->width(), 1224);
    EXPECT_EQ(picture->bitmapData()->height(), 500);
    // The bar disposes of each picture it drops, so a shared one would come back without pixels on
    // its next turn.
    EXPECT_NE(make(), picture);  // a new picture on every call
  }
  auto error = PreloaderImages::ERROR();
  EXPECT_EQ(error->bitmapData()->width(), 1024);
  EXPECT_EQ(PreloaderImages::Logo()->bitmapData()->height(), 168);
  EXPECT_TRUE(PreloaderImages::Logo()->bitmapData()->transparent());

  // random: index = integer part of (r * 9).
  struct Case {
    // The product is cut to an integer and kept within 0 to 8: 0.1111 * 9 = 0.9999 gives 0, 0.1112
    // * 9 = 1.0008 gives 1, 1.0 * 9 = 9 is held at 8 and -4.5 at 0.
    double r;
    int index;
  } cases[] = {{0, 0}, {0.1111, 0}, {0.1112, 1}, {0.5, 4}, {0.999999, 8}, {1.0, 8}, {-0.5, 0}};
  for (const auto& c : cases) {
    PreloaderImages::setRandomSource([r = c.r] { return r; });
    // Comparing addresses identifies the entry itself, as the factories cannot be compared by
    // value.
    EXPECT_EQ(&PreloaderImages::random(), &PreloaderImages::images()[c.index]) << c.r;
  }
  // The source is static, so the fixed one is removed before other tests run.
  PreloaderImages::setRandomSource(nullptr);
}
