/*
 * Drives a presenter without a window through a 40 by 30 stage and a frame loop that is stepped by
 * hand. Each test attaches its own HeadlessPresenter to the fixture's stage, changes the stage or
 * feeds keys in through the presenter, and then reads the frame counter, single pixels or a
 * written PNG. The PNG test steps no frame, so writePng has to show the latest stage colour by
 * itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/app/KeyboardEvent.h"
#include "platform/desktop/window/HeadlessPresenter.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Shape.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using vorn::platform::desktop::HeadlessPresenter;

namespace {
class Presenter : public vorn::test::LoopTest {
 protected:
  std::shared_ptr<Stage> stage = std::make_shared<Stage>(40, 30);
};
}  // namespace

TEST_F(Presenter, RendersAfterFramesOnlyWhenSomethingChanged) {
  HeadlessPresenter p(stage);
  auto s = std::make_shared<Shape>();
  s->graphics().beginFill(0x00FF00);
  s->graphics().drawRect(0, 0, 10, 10);
  stage->addChild(s);
  loop.stepFrame();
  EXPECT_EQ(p.framesRendered(), 1u);
  EXPECT_EQ(p.frame().pixel(5, 5), 0xFF00FF00u);
  loop.stepFrames(3);
  EXPECT_EQ(p.framesRendered(), 1u);  // nothing changed
  s->setX(20);
  loop.stepFrame();
  EXPECT_EQ(p.framesRendered(), 2u);
  // The square now covers x 20 to 30, so this pixel must be back to the white background, with
  // nothing left of the old picture.
  EXPECT_EQ(p.frame().pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(p.frame().pixel(25, 5), 0xFF00FF00u);
  // What a listener changes during the frame is in that frame's picture.
  stage->addEventListener(Event::ENTER_FRAME, [&](Event&) { stage->setColor(0x000000); });
  loop.stepFrame();
  // Row 29 is the last of 30 and lies outside the square, so this reads the background alone.
  EXPECT_EQ(p.frame().pixel(1, 29), 0xFF000000u);
  stage->setSize(50, 30);
  loop.stepFrame();
  EXPECT_EQ(p.frame().width(), 50);
}

TEST_F(Presenter, KeysReachTheStageAndTheDeviceKeyHandler) {
  HeadlessPresenter p(stage);
  std::vector<std::uint32_t> onStage, device;
  stage->addTypedListener<KeyboardEvent>(KeyboardEvent::KEY_DOWN, [&](KeyboardEvent& e) {
    onStage.push_back(e.keyCode);
    e.preventDefault();  // the application's handler still hears the key
  });
  p.setDeviceKeyHandler([&](std::uint32_t code) {
    device.push_back(code);
    return true;
  });
  p.keyDown(KeyboardEvent::BACK);
  p.keyDown(KeyboardEvent::MENU);
  EXPECT_EQ(onStage, (std::vector<std::uint32_t>{KeyboardEvent::BACK, KeyboardEvent::MENU}));
  EXPECT_EQ(device, onStage);
}

TEST_F(Presenter, WritesTheFrameAsPng) {
  vorn::test::TempDir dir;
  HeadlessPresenter p(stage);
  stage->setColor(0x123456);
  p.writePng((dir / "frame.png").string());
  auto bytes = vorn::test::readFile(dir / "frame.png");
  auto bd = BitmapData::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(bd->width(), 40);
  EXPECT_EQ(bd->getPixel32(3, 3), 0xFF123456u);
  // The directory does not exist, and the failure has to surface as an exception.
  EXPECT_THROW(p.writePng((dir / "missing" / "x.png").string()), std::runtime_error);
}
