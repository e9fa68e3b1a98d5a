/*
 * Draws boxes, shadows, lines and borders with the toolkit's helpers and checks them in two ways:
 * by the recorded graphics items, where the exact fill matters, and by rendering into a small
 * frame and reading pixels. The edge shadow fill and the platform flag are static state shared by
 * the tests, so the fixture puts both back after each one. Expected pixel values are computed at
 * pixel centres, half a unit in from the pixel's edge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/render/Frame.h"
#include "platform/render/Renderer.h"
#include "support/TestSupport.h"
#include "toolkit/GUIConfig.h"
#include "toolkit/utils/DrawUtils.h"
#include "toolkit/utils/FillBackground.h"

using namespace vorn::platform;
using vorn::toolkit::DrawUtils;
using vorn::toolkit::FillBackground;
using vorn::toolkit::GUIConfig;

namespace {

int alphaOf(std::uint32_t argb) { return int(argb >> 24); }
int redOf(std::uint32_t argb) { return int((argb >> 16) & 255); }

class DrawUtilsTest : public vorn::test::LoopTest {
 protected:
  ~DrawUtilsTest() override {
    GUIConfig::isIOS = false;
    DrawUtils::resetForTesting();
  }
  // The object alone on a transparent frame.
  Frame render(const DisplayObject& object, int w = 110, int h = 30) {
    // The identity matrix maps one unit to one pixel. The default frame is larger than the usual
    // 100 by 25 box, so tests can also look at what lies just outside it.
    Frame frame(w, h);
    Renderer().renderObject(object, Matrix(), frame);
    return frame;
  }
  // Opacity (0..255) of a band fading over `width` units, at the pixel whose
  // centre is `distance` units from the box's edge.
  static double ramp(double full, double width, double distance) { return full * 255 * (width - distance) / width; }
};

}  // namespace

TEST_F(DrawUtilsTest, BulgedInBoxGradientRunsFromTopToBottomColour) {
  auto box = DrawUtils::drawBulgedInRect(100, 25);
  const auto& items = box->graphics().items();
  ASSERT_FALSE(items.empty());
  const auto& gradient = items.front().fill;
  ASSERT_EQ(gradient.kind, FillKind::Gradient);
  EXPECT_EQ(gradient.colors, (std::vector<std::uint32_t>{0x141414, 0x1D1D1D}));
  EXPECT_EQ(gradient.alphas, (std::vector<double>{1, 1}));
  EXPECT_EQ(gradient.ratios, (std::vector<double>{0, 255}));

  // Without the shadows the pixels show the gradient itself, top to bottom.
  Frame plain = render(*DrawUtils::drawBulgedInRectWithoutShadow(100, 25));
  // The 9 levels from 0x14 to 0x1D spread over 25 rows, so the centre of row 0 is about 0.2 of a
  // level away from the end colour. The tolerance of 1 covers that and the rounding.
  EXPECT_NEAR(redOf(plain.pixel(50, 0)), 0x14, 1);
  EXPECT_NEAR(redOf(plain.pixel(50, 24)), 0x1D, 1);
  EXPECT_EQ(alphaOf(plain.pixel(50, 12)), 255);

  // With them, the middle keeps the gradient and the top edge is darker.
  Frame full = render(*box);
  // Row 12 is centred halfway down, 20 + 9 / 2 = 24.5, and lies beyond the reach of the shadow
  // bands.
  EXPECT_NEAR(redOf(full.pixel(50, 12)), 0x18, 1);
  // Black at 0.4 * 5.5 / 6, about 0.37, over a red of about 20 leaves about 13.
  EXPECT_LT(redOf(full.pixel(50, 0)), 14);
}

TEST_F(DrawUtilsTest, EdgeShadowBandsFadeOverTheirWidths) {
  // Only the bands are drawn, so a pixel's alpha is the opacity of the band itself. Row 0 has its
  // centre at 0.5 and expects 0.4 * 255 * 5.5 / 6 = 93.5.
  Frame f = render(*DrawUtils::drawShadowRect(100, 25));
  // Top 6 units, bottom 4, sides 5; darkest (0.4) at the box's edge.
  for (int y = 0; y < 6; ++y) EXPECT_NEAR(alphaOf(f.pixel(50, y)), ramp(0.4, 6, y + 0.5), 1.5) << "top row " << y;
  // Column 50 is clear of both side bands, and these rows lie between the top band, which ends at
  // 6, and the bottom one, which starts at 25 - 4 = 21.
  for (int y = 6; y < 21; ++y) EXPECT_EQ(alphaOf(f.pixel(50, y)), 0) << "row " << y;
  // Distance counts from the far edge here: row 24 is 0.5 away and expects 0.4 * 255 * 3.5 / 4 =
  // 89.25.
  for (int y = 21; y < 25; ++y)
    EXPECT_NEAR(alphaOf(f.pixel(50, y)), ramp(0.4, 4, 25 - (y + 0.5)), 1.5) << "bottom row " << y;
  for (int x = 0; x < 5; ++x) EXPECT_NEAR(alphaOf(f.pixel(x, 12)), ramp(0.4, 5, x + 0.5), 1.5) << "left " << x;
  for (int x = 95; x < 100; ++x)
    EXPECT_NEAR(alphaOf(f.pixel(x, 12)), ramp(0.4, 5, 100 - (x + 0.5)), 1.5) << "right " << x;
  EXPECT_EQ(alphaOf(f.pixel(50, 25)), 0);   // nothing outside the box
  EXPECT_EQ(alphaOf(f.pixel(100, 12)), 0);
  EXPECT_EQ(redOf(f.pixel(50, 0)), 0);      // black

  // Corners get both bands, one over the other.
  double top = ramp(0.4, 6, 0.5) / 255, left = ramp(0.4, 5, 0.5) / 255;
  // The bands let (1 - 0.367) * (1 - 0.36) = 0.405 through, so the corner is about 0.595 opaque,
  // or 151.6 of 255. Plain addition would give 185.
  EXPECT_NEAR(alphaOf(f.pixel(0, 0)), (1 - (1 - top) * (1 - left)) * 255, 1.5);
}

TEST_F(DrawUtilsTest, HalfAlphaShadowsReach51Of255) {
  // The alpha of 0.5 scales the darkest shadow from 0.4 to 0.2, and 0.2 * 255 = 51.
  auto box = DrawUtils::drawBulgedInRect(100, 25, 0x171717, 0.5);
  ASSERT_NE(DrawUtils::edgeShadowFill(), nullptr);
  EXPECT_DOUBLE_EQ(DrawUtils::edgeShadowFill()->alpha(), 51 / 255.0);
  // The band's fill at the box's edge (x = its width) is 51/255 opaque.
  const auto& topBand = box->graphics().items().at(1).fill;
  // Item 0 is the gradient, so the first shadow band is item 1.
  ASSERT_EQ(topBand.kind, FillKind::Shader);
  auto edge = topBand.shader->program()(6, 0, *topBand.shader);
  EXPECT_DOUBLE_EQ(edge.a, 51 / 255.0);

  Frame f = render(*DrawUtils::drawShadowRect(100, 25, 0.5));
  for (int y = 0; y < 6; ++y) EXPECT_NEAR(alphaOf(f.pixel(50, y)), 51.0 * (6 - (y + 0.5)) / 6, 1.5) << y;
}

TEST_F(DrawUtilsTest, BottomCanvasLineIsWhiteAt13Percent) {
  Frame f = render(*DrawUtils::drawBulgedInRect(100, 25));
  // The line is one unit high and lies just below the box, so a box 25 high also paints row 25.
  // Its alpha is 0.13 * 255, about 33.
  std::uint32_t line = f.pixel(50, 25);
  EXPECT_NEAR(alphaOf(line), 0.13 * 255, 1);
  EXPECT_EQ(redOf(line), 255);
  EXPECT_EQ(alphaOf(f.pixel(50, 26)), 0);

  Frame none = render(*DrawUtils::drawBulgedInRect(100, 25, 0x171717, 1, false));
  EXPECT_EQ(alphaOf(none.pixel(50, 25)), 0);
}

TEST_F(DrawUtilsTest, WithoutTheEdgeShadowFillNoShadowsAreDrawn) {
  // The flag is set before the reset: the reset drops a fill that is still held, and with the flag
  // set none takes its place.
  GUIConfig::isIOS = true;
  DrawUtils::resetForTesting();
  EXPECT_EQ(DrawUtils::edgeShadowFill(), nullptr);
  EXPECT_TRUE(DrawUtils::drawShadowRect(100, 25)->graphics().empty());
  auto box = DrawUtils::drawBulgedInRect(100, 25);
  // The gradient is still drawn; only the shader bands must be absent.
  for (const auto& item : box->graphics().items()) EXPECT_NE(item.fill.kind, FillKind::Shader);
}

TEST_F(DrawUtilsTest, ColouredItemSlot) {
  Frame plain = render(*DrawUtils::coloredItemSlot(), 70, 70);
  Frame box = render(*DrawUtils::drawBulgedInRect(66, 66), 70, 70);
  // The loops stop at the first difference, and the 70 by 70 frame takes in the margin, so the
  // line below the box is compared as well.
  bool same = true;
  for (int y = 0; y < 70 && same; ++y)
    for (int x = 0; x < 70 && same; ++x) same = plain.pixel(x, y) == box.pixel(x, y);
  EXPECT_TRUE(same) << "coloredItemSlot() differs from drawBulgedInRect(66, 66)";

  Frame red = render(*DrawUtils::coloredItemSlot(0xFF0000), 70, 70);
  EXPECT_EQ(red.pixel(0, 33), 0xFFFF0000u);   // the frame
  EXPECT_EQ(red.pixel(65, 33), 0xFFFF0000u);
  std::uint32_t inside = red.pixel(33, 33);   // tinted at 10 %
  // A tenth of the way from about 24 to 255 adds about 23, so a margin of 15 tells the tint from
  // rounding.
  EXPECT_GT(redOf(inside), redOf(box.pixel(33, 33)) + 15);
}

TEST_F(DrawUtilsTest, LineWithCanvasAndSeparator) {
  // The canvas line adds one unit below a horizontal line (10 + 1 = 11) and one to the right of a
  // vertical one (40 + 1 = 41). "diagonal" is neither, so the line stands alone as a single item.
  struct Case {
    const char* position;
    std::size_t items;
    Rectangle bounds;
  } cases[] = {
      {"horizontal", 2, {0, 0, 40, 11}},
      {"vertical", 2, {0, 0, 41, 10}},
      {"diagonal", 1, {0, 0, 40, 10}},
  };
  for (const auto& c : cases) {
    auto s = DrawUtils::drawLineWithCanvas(40, 10, c.position);
    EXPECT_EQ(s->graphics().items().size(), c.items) << c.position;
    EXPECT_EQ(s->graphics().bounds(), c.bounds) << c.position;
  }
  Frame f = render(*DrawUtils::drawLineWithCanvas(40, 10, "horizontal", 0x000000, 0xFFFFFF));
  EXPECT_EQ(f.pixel(5, 5), 0xFF000000u);
  EXPECT_NEAR(alphaOf(f.pixel(5, 10)), 33, 1);

  // Thickness 2 plus the one-unit canvas line gives 3 across; the flag chooses which way the
  // length of 50 runs.
  EXPECT_EQ(DrawUtils::drawSeparator(2, 50, true)->graphics().bounds(), (Rectangle{0, 0, 50, 3}));
  EXPECT_EQ(DrawUtils::drawSeparator(2, 50)->graphics().bounds(), (Rectangle{0, 0, 3, 50}));
  Frame sep = render(*DrawUtils::drawSeparator(2, 50, true), 60, 10);
  EXPECT_EQ(sep.pixel(10, 1), 0xFF000000u);
  EXPECT_NEAR(alphaOf(sep.pixel(10, 2)), 0.15 * 255, 1);
}

TEST_F(DrawUtilsTest, BorderedRectsAroundContent) {
  Frame f = render(*DrawUtils::drawBorderedRect(20, 10));
  EXPECT_NEAR(alphaOf(f.pixel(0, 0)), 0.3 * 255, 1);
  // The colour comes back through premultiplied 30 % alpha: near, not exact.
  EXPECT_NEAR(redOf(f.pixel(0, 0)), 0xBE, 3);
  EXPECT_NEAR(int((f.pixel(0, 0) >> 8) & 255), 0x8E, 3);
  EXPECT_EQ(f.pixel(5, 5), 0xFF000000u);

  // The content starts at index 1, above another child, so that an insertion at its index can be
  // told from one at the bottom or the top.
  auto parent = std::make_shared<Sprite>();
  auto first = parent->addChild(std::make_shared<Shape>());
  auto content = std::make_shared<Shape>();
  content->graphics().beginFill(0xFF0000);
  content->graphics().drawRect(0, 0, 30, 12);
  content->setX(10);
  content->setY(20);
  parent->addChild(content);

  auto border = DrawUtils::drawButtonBorder(*content);
  // The border takes the content's place and pushes it up by one, which keeps the content drawn
  // over its border.
  EXPECT_EQ(parent->getChildIndex(border.get()), 1);
  EXPECT_EQ(parent->getChildIndex(content.get()), 2);
  // The default border is 3 units on each side: 10 - 3 = 7, 20 - 3 = 17, and the size grows to 30
  // + 6 = 36 by 12 + 6 = 18.
  EXPECT_EQ(border->x(), 7);
  EXPECT_EQ(border->y(), 17);
  EXPECT_EQ(border->graphics().bounds(), (Rectangle{0, 0, 36, 18}));

  auto field = DrawUtils::drawBulgedInRectContentField(*content);
  // The field also goes in at the content's current index, now 2, and so lies above the border and
  // below the content.
  EXPECT_EQ(parent->getChildIndex(field.get()), 2);
  EXPECT_EQ(field->x(), 9);
  EXPECT_EQ(field->graphics().bounds(), (Rectangle{0, 0, 32, 15}));  // 14 high plus the line below

  // Without a parent there is nowhere to insert the border, yet it is still made and returned.
  auto loose = std::make_shared<Shape>();
  auto alone = DrawUtils::drawButtonBorder(*loose, 2);
  EXPECT_EQ(alone->parent(), nullptr);

  // The framed box paints only a one-unit ring over its gradient.
  Frame framed = render(*DrawUtils::drawBulgedInRectWithBorder(40, 20, 0x171717, 1, 0x00FF00, 1), 50, 30);
  EXPECT_EQ(framed.pixel(0, 10), 0xFF00FF00u);
  EXPECT_EQ(framed.pixel(20, 19), 0xFF00FF00u);
  EXPECT_NE(framed.pixel(20, 10) & 0x00FF00u, 0x00FF00u);
  EXPECT_EQ(alphaOf(framed.pixel(20, 20)), 0);  // no bottom line
}

TEST_F(DrawUtilsTest, GrayFillWithBorderAndShadow) {
  auto box = DrawUtils::drawGrayFillWithBorderAndShadow(50, 30);
  ASSERT_EQ(box->numChildren(), 3);
  // The cast gives null for another type of child, so the check below must stop the test before
  // the fill is used.
  auto fill = std::dynamic_pointer_cast<FillBackground>(box->getChildAt(1));
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->mod(), "gray");
  // The fill is inset by the one-unit border on each side: 50 - 2 = 48 and 30 - 2 = 28.
  EXPECT_EQ(fill->width(), 48);
  EXPECT_EQ(fill->height(), 28);
  EXPECT_EQ(fill->x(), 1);
  auto shadow = box->getChildAt(2);
  EXPECT_EQ(shadow->x(), 1);
  EXPECT_EQ(shadow->y(), 1);
  // The bounds are measured in the shadow's own coordinates, so they start at 0, 0 although it is
  // placed at 1, 1.
  EXPECT_EQ(shadow->getBounds(shadow.get()), (Rectangle{0, 0, 48, 28}));
}
