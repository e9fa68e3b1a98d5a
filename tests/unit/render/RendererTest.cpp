#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/BevelFilter.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"
#include "platform/display/Shader.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/render/Renderer.h"
#include "unit/render/TestFonts.h"
#include "support/TestSupport.h"

using namespace vorn::platform;

namespace {

int channel(std::uint32_t argb, int shift) { return int((argb >> shift) & 255); }

// Colours within a small tolerance (antialiasing and rounding).
::testing::AssertionResult near(std::uint32_t actual, std::uint32_t expected, int tol = 2) {
  for (int s : {24, 16, 8, 0})
    if (std::abs(channel(actual, s) - channel(expected, s)) > tol)
    {
      char buf[64];
      std::snprintf(buf, sizeof buf, "0x%08X is not 0x%08X", unsigned(actual), unsigned(expected));
      return ::testing::AssertionFailure() << buf;
    }
  return ::testing::AssertionSuccess();
}

class RendererTest : public vorn::test::LoopTest {
 protected:
  std::shared_ptr<Stage> stage = std::make_shared<Stage>(100, 60);
  Renderer renderer;
  Frame frame;
  void render() { renderer.render(*stage, frame); }
  std::shared_ptr<Shape> rect(std::uint32_t color, double x, double y, double w, double h, double alpha = 1) {
    auto s = std::make_shared<Shape>();
    s->graphics().beginFill(color, alpha);
    s->graphics().drawRect(0, 0, w, h);
    s->setX(x);
    s->setY(y);
    stage->addChild(s);
    return s;
  }
};

}  // namespace

TEST_F(RendererTest, StageColourAndSolidFills) {
  stage->setColor(0x102030);
  rect(0xFF0000, 10, 10, 20, 20);
  rect(0x0000FF, 20, 20, 20, 20, 0.5);  // half over the red, half over the stage
  render();
  ASSERT_EQ(frame.width(), 100);
  EXPECT_TRUE(near(frame.pixel(0, 0), 0xFF102030));
  EXPECT_TRUE(near(frame.pixel(15, 15), 0xFFFF0000));
  EXPECT_TRUE(near(frame.pixel(25, 25), 0xFF800080));  // blue at 0.5 over red
  EXPECT_TRUE(near(frame.pixel(35, 35), 0xFF081098));  // blue at 0.5 over the stage colour
  EXPECT_TRUE(near(frame.pixel(30, 12), 0xFF102030));  // right edge is exclusive
}

TEST_F(RendererTest, ContainerAlphaReachesEachChild) {
  stage->setColor(0xFFFFFF);
  auto group = std::make_shared<Sprite>();
  group->setAlpha(0.5);
  auto s = std::make_shared<Shape>();
  s->graphics().beginFill(0x000000);
  s->graphics().drawRect(0, 0, 10, 10);
  group->addChild(s);
  stage->addChild(group);
  group->setVisible(true);
  render();
  EXPECT_TRUE(near(frame.pixel(5, 5), 0xFF808080));
  group->setVisible(false);
  render();
  EXPECT_TRUE(near(frame.pixel(5, 5), 0xFFFFFFFF));
}

TEST_F(RendererTest, LinearGradientEndColours) {
  auto s = std::make_shared<Shape>();
  Matrix m;
  m.createGradientBox(100, 60);
  s->graphics().beginGradientFill("linear", {0xFF0000, 0x0000FF}, {1, 1}, {0, 255}, m);
  s->graphics().drawRect(0, 0, 100, 60);
  stage->addChild(s);
  render();
  EXPECT_TRUE(near(frame.pixel(0, 30), 0xFFFF0000, 6));
  EXPECT_TRUE(near(frame.pixel(99, 30), 0xFF0000FF, 6));
  EXPECT_TRUE(near(frame.pixel(50, 30), 0xFF800080, 6));
  // Ratios move the stops: everything left of ratio 128 is the first colour.
  s->graphics().clear();
  s->graphics().beginGradientFill("linear", {0x00FF00, 0x00FF00, 0x000000}, {1, 1, 1}, {0, 128, 255}, m);
  s->graphics().drawRect(0, 0, 100, 60);
  render();
  EXPECT_TRUE(near(frame.pixel(40, 10), 0xFF00FF00, 4));
  // A vertical gradient: rotated by 90 degrees, alphas too.
  s->graphics().clear();
  Matrix v;
  v.createGradientBox(100, 60, M_PI / 2);
  s->graphics().beginGradientFill("linear", {0x000000, 0x000000}, {0, 1}, {0, 255}, v);
  s->graphics().drawRect(0, 0, 100, 60);
  stage->setColor(0xFFFFFF);
  render();
  EXPECT_TRUE(near(frame.pixel(50, 0), 0xFFFFFFFF, 8));
  EXPECT_TRUE(near(frame.pixel(50, 59), 0xFF000000, 8));
}

TEST_F(RendererTest, ColorMatrixFilter) {
  auto s = rect(0x336699, 0, 0, 50, 50);
  // Grey from the red channel only, plus an offset on blue.
  s->setFilters({std::make_shared<ColorMatrixFilter>(
      std::array<double, 20>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 40, 0, 0, 0, 1, 0})});
  render();
  EXPECT_TRUE(near(frame.pixel(20, 20), 0xFF33335B));
  // Brighter by 30 %, clamped at 255.
  s->setFilters({std::make_shared<ColorMatrixFilter>(
      std::array<double, 20>{1.3, 0, 0, 0, 0, 0, 1.3, 0, 0, 0, 0, 0, 1.3, 0, 0, 0, 0, 0, 1, 0})});
  render();
  EXPECT_TRUE(near(frame.pixel(20, 20), 0xFF4285C7));
  // The filter list is a copy: changing the filter afterwards changes nothing.
  auto f = std::make_shared<ColorMatrixFilter>();
  s->setFilters({f});
  f->matrix[0] = 0;
  render();
  EXPECT_TRUE(near(frame.pixel(20, 20), 0xFF336699));
}

TEST_F(RendererTest, GlowAndShadowReachOutsideTheObject) {
  stage->setColor(0x000000);
  auto s = rect(0x000000, 40, 20, 20, 20);
  s->setFilters({std::make_shared<GlowFilter>(0x00FF00, 1, 8, 8, 2, 2)});
  render();
  EXPECT_TRUE(near(frame.pixel(50, 30), 0xFF000000));  // the object stays on top
  EXPECT_GT(channel(frame.pixel(38, 30), 8), 100);   // green just outside
  EXPECT_EQ(channel(frame.pixel(10, 30), 8), 0);     // and nothing far away
  EXPECT_EQ(channel(frame.pixel(38, 30), 16), 0);
  // A drop shadow falls down and right at 45 degrees.
  stage->setColor(0xFFFFFF);
  s->setFilters({std::make_shared<DropShadowFilter>(6, 45, 0x000000, 1, 0, 0)});
  render();
  EXPECT_TRUE(near(frame.pixel(62, 42), 0xFF000000, 40));
  EXPECT_TRUE(near(frame.pixel(38, 18), 0xFFFFFFFF));
  // An inner glow stays inside.
  s->setFilters({std::make_shared<GlowFilter>(0xFF0000, 1, 6, 6, 2, 1, true)});
  render();
  EXPECT_GT(channel(frame.pixel(41, 30), 16), 100);
  EXPECT_TRUE(near(frame.pixel(38, 30), 0xFFFFFFFF));
}

TEST_F(RendererTest, InnerBevelLightsTheEdgeTowardTheLight) {
  stage->setColor(0x000000);
  auto s = rect(0x808080, 20, 10, 40, 40);
  s->setFilters({std::make_shared<BevelFilter>(4, 45, 0xFFFFFF, 1, 0x000000, 1, 3, 3, 1, 1, "inner")});
  render();
  int lit = channel(frame.pixel(21, 30), 16), dark = channel(frame.pixel(58, 30), 16);
  EXPECT_GT(lit, 0x90);   // the left edge faces the light (angle 45: from the top left)
  EXPECT_LT(dark, 0x70);  // the right edge is in the shadow
  EXPECT_TRUE(near(frame.pixel(40, 30), 0xFF808080));
}

TEST_F(RendererTest, BitmapFillRepeatsAndBitmapsDraw) {
  auto tile = std::make_shared<BitmapData>(2, 2, false, 0xFF000000);
  tile->setPixel(0, 0, 0xFFFFFF);
  tile->setPixel(1, 1, 0xFFFFFF);
  auto s = std::make_shared<Shape>();
  s->graphics().beginBitmapFill(tile, std::nullopt, true, false);
  s->graphics().drawRect(0, 0, 10, 10);
  stage->addChild(s);
  render();
  EXPECT_TRUE(near(frame.pixel(6, 6), 0xFFFFFFFF));
  EXPECT_TRUE(near(frame.pixel(7, 6), 0xFF000000));
  EXPECT_TRUE(near(frame.pixel(9, 9), 0xFFFFFFFF));

  auto pic = std::make_shared<BitmapData>(4, 4, true, 0x80FF0000);
  auto b = std::make_shared<Bitmap>(pic);
  b->setX(50);
  stage->setColor(0x0000FF);
  stage->addChild(b);
  render();
  EXPECT_TRUE(near(frame.pixel(51, 1), 0xFF7F0080));
  pic->dispose();  // pixels gone: nothing is drawn for it
  render();
  EXPECT_TRUE(near(frame.pixel(51, 1), 0xFF0000FF));
}

TEST_F(RendererTest, ShaderFillRunsPerPixelInFillSpace) {
  stage->setColor(0xFFFFFF);
  auto shader = std::make_shared<Shader>([](double x, double, const Shader& self) {
    double w = self.parameterAt("width", 0, 20);
    return ShaderColor{0, 0, 0, std::clamp(x / w, 0.0, 1.0)};
  });
  shader->setParameter("width", {40});
  auto s = std::make_shared<Shape>();
  Matrix m;
  m.translate(10, 0);  // the ramp starts at x = 10
  s->graphics().beginShaderFill(shader, m);
  s->graphics().drawRect(10, 0, 40, 20);
  stage->addChild(s);
  render();
  EXPECT_GT(channel(frame.pixel(10, 5), 16), 245);          // transparent at the start
  EXPECT_NEAR(channel(frame.pixel(30, 5), 16), 127, 8);     // half way
  EXPECT_LT(channel(frame.pixel(49, 5), 16), 12);           // nearly black at the end
  EXPECT_TRUE(near(frame.pixel(55, 5), 0xFFFFFFFF));        // nothing outside the rectangle
}

TEST_F(RendererTest, OverlayBlendInsideALayer) {
  stage->setColor(0x000000);
  auto group = std::make_shared<Sprite>();
  group->setBlendMode(BlendMode::Layer);
  auto base = std::make_shared<Shape>();
  base->graphics().beginFill(0x404040);
  base->graphics().drawRect(0, 0, 20, 20);
  auto top = std::make_shared<Shape>();
  top->graphics().beginFill(0xFFFFFF, 1);
  top->graphics().drawRect(0, 0, 20, 20);
  top->setBlendMode(BlendMode::Overlay);
  group->addChild(base);
  group->addChild(top);
  stage->addChild(group);
  render();
  // Overlay of white on a dark base: 2 * base * top = 0x80.
  EXPECT_TRUE(near(frame.pixel(10, 10), 0xFF808080, 3));
}

TEST_F(RendererTest, TextCoverageInItsColourOnlyWithRegisteredFaces) {
  if (!vorn::test::registerOpenSans()) GTEST_SKIP() << "Open Sans is not installed";
  stage->setSize(200, 40);
  stage->setColor(0xFFFFFF);
  auto tf = std::make_shared<TextField>();
  tf->setDefaultTextFormat(TextFormat("Open Sans", 20.0, 0xFF0000u));
  tf->setText("HHHH");
  tf->setWidth(200);
  tf->setHeight(40);
  stage->addChild(tf);
  render();
  int covered = 0, wrongColour = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      std::uint32_t p = frame.pixel(x, y);
      if (p == 0xFFFFFFFF) continue;
      ++covered;
      // Antialiased edges blend red with white: green and blue fall together.
      if (channel(p, 16) < 250 || std::abs(channel(p, 8) - channel(p, 0)) > 2) ++wrongColour;
    }
  EXPECT_GT(covered, 150);
  EXPECT_EQ(wrongColour, 0);
  // Glyphs lie within the text's laid-out width.
  double right = 2 + tf->textWidth();
  for (int y = 0; y < 40; ++y)
    for (int x = int(right) + 2; x < 200; ++x) ASSERT_EQ(frame.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;

  tf->setDefaultTextFormat(TextFormat("No Such Family"));
  tf->setText("HHHH");
  render();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(frame.pixel(x, y), 0xFFFFFFFFu);
  EXPECT_EQ(tf->textWidth(), 0);
}

TEST_F(RendererTest, LinesRoundedCornersAndScrollRect) {
  stage->setColor(0xFFFFFF);
  auto s = std::make_shared<Shape>();
  s->graphics().lineStyle(2, 0xFF0000);
  s->graphics().drawRect(10, 10, 30, 30);  // a line only, no fill
  s->graphics().lineStyle();
  s->graphics().beginFill(0x0000FF);
  s->graphics().drawRoundRect(50, 10, 40, 40, 20);
  stage->addChild(s);
  render();
  EXPECT_TRUE(near(frame.pixel(10, 25), 0xFFFF0000));  // on the line
  EXPECT_TRUE(near(frame.pixel(25, 25), 0xFFFFFFFF));  // inside: not filled
  EXPECT_TRUE(near(frame.pixel(70, 30), 0xFF0000FF));
  EXPECT_TRUE(near(frame.pixel(51, 11), 0xFFFFFFFF));  // the corner is cut off
  EXPECT_TRUE(near(frame.pixel(51, 30), 0xFF0000FF));
  // A scroll rectangle shows only its part, moved to the object's origin.
  s->setScrollRect(Rectangle{50, 10, 20, 20});
  render();
  EXPECT_TRUE(near(frame.pixel(15, 15), 0xFF0000FF));
  EXPECT_TRUE(near(frame.pixel(1, 1), 0xFFFFFFFF));   // the rounded corner, now at the origin
  EXPECT_TRUE(near(frame.pixel(25, 15), 0xFFFFFFFF));  // outside the scroll rectangle
}
