/*
 * Checks the colour presets by what they do to a pixel and by their parameters. Matrix presets go
 * through apply(), which works out the 4 x 5 colour matrix formula by itself, and are compared
 * with worked numbers; shadows, glows and the bevel are compared field by field. The presets are
 * shared statics, so the test that replaces one puts it back.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "platform/display/Shape.h"
#include "toolkit/styles/ColorStyles.h"

using namespace vorn::platform;
using vorn::toolkit::ColorStyles;

namespace {

// The colour a matrix makes of one opaque pixel (r, g, b on 0..255).
std::array<double, 4> apply(const ColorMatrixFilter& f, double r, double g, double b, double a = 255) {
  // The matrix is stored row by row, five numbers to an output channel: factors for red, green,
  // blue and alpha, then a constant that is added. Results are neither rounded nor clamped, so
  // they may go above 255.
  const auto& m = f.matrix;
  std::array<double, 4> out{};
  for (int row = 0; row < 4; ++row)
    out[row] = m[row * 5] * r + m[row * 5 + 1] * g + m[row * 5 + 2] * b + m[row * 5 + 3] * a + m[row * 5 + 4];
  return out;
}

}  // namespace

TEST(ColorStyles, ColourMatricesOnOnePixel) {
  // One pixel (R 100, G 50, B 200, alpha 255) through every matrix preset.
  struct Case {
    const char* name;
    const ColorMatrixFilter& filter;
    // The expected output; the input pixel is given at the apply() call. Its channels add up to
    // 350, so 115.5 is 0.33 of the sum and 231 is 0.66 of it.
    double r, g, b;
  } cases[] = {
      {"TrueGrayScale", *ColorStyles::TrueGrayScale, 82, 82, 82},
      {"GrayScale", *ColorStyles::GrayScale, 115.5, 115.5, 115.5},
      {"DarkGrayScale", *ColorStyles::DarkGrayScale, 30, 15, 60},
      {"LIGHT_GRAY_SCALE", *ColorStyles::LIGHT_GRAY_SCALE, 50, 25, 100},
      {"GRAYSCALE_RED", *ColorStyles::GRAYSCALE_RED, 100, 100, 100},
      {"GreenScale", *ColorStyles::GreenScale, 0, 115.5, 0},
      {"OrangeScale", *ColorStyles::OrangeScale, 231, 115.5, 0},
      {"RedScale", *ColorStyles::RedScale, 231, 0, 0},
      {"SoftRedScale", *ColorStyles::SoftRedScale, 115.5, 0, 0},
      {"PEAR", *ColorStyles::PEAR, 136.3, 94.15, 82.6},
      {"CHETWODE_BLUE", *ColorStyles::CHETWODE_BLUE, 107.5, 85.5, 236.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = apply(c.filter, 100, 50, 200);
    // Sums of decimal fractions are not exact in doubles, hence the tolerance.
    EXPECT_NEAR(out[0], c.r, 1e-9);
    EXPECT_NEAR(out[1], c.g, 1e-9);
    EXPECT_NEAR(out[2], c.b, 1e-9);
    EXPECT_EQ(out[3], 255);  // alpha passes unchanged
    // With alpha 255 alone, a matrix that forces full opacity would pass too. A black pixel with
    // alpha 77 shows that alpha is really carried through.
    EXPECT_EQ(apply(c.filter, 0, 0, 0, 77)[3], 77);
  }
  ASSERT_EQ(ColorStyles::BUTTON_OVER.size(), 1u);
  auto over = apply(dynamic_cast<const ColorMatrixFilter&>(*ColorStyles::BUTTON_OVER[0]), 100, 50, 200);
  EXPECT_NEAR(over[0], 130, 1e-9);
  // 200 grows by the same 1.3 as 100 does to 130, and the 260 stays because apply() does not
  // clamp.
  EXPECT_NEAR(over[2], 260, 1e-9);
}

TEST(ColorStyles, ShadowsGlowsAndBevel) {
  const auto& in = *ColorStyles::InputShadow;
  EXPECT_EQ(in.distance, 1);
  EXPECT_EQ(in.angle, 45);
  EXPECT_EQ(in.color, 0x463B2Du);
  EXPECT_EQ(in.blurX, 2);
  EXPECT_TRUE(in.inner);

  EXPECT_EQ(ColorStyles::GoldenGlow->color, 0xFFCC33u);
  EXPECT_EQ(ColorStyles::GoldenGlow->quality, 3);
  // This value keeps FF in its top byte, unlike the six-digit colours around it, so comparing with
  // 0xFFA500 would fail.
  EXPECT_EQ(ColorStyles::OrangeGlow->color, 0xFFFFA500u);
  EXPECT_EQ(ColorStyles::OrangeGlow->blurX, 4);

  // An empty list makes at() throw, and a filter of another type makes the reference cast throw,
  // so a wrong preset ends the test. The filter is returned by value, as a copy.
  auto shadow = [](const ColorStyles::FilterList& list) {
    EXPECT_EQ(list.size(), 1u);
    return dynamic_cast<const DropShadowFilter&>(*list.at(0));
  };
  auto orange = shadow(ColorStyles::BUTTON_ORANGE_TEXT_FILTERS);
  EXPECT_EQ(orange.angle, -90);
  EXPECT_EQ(orange.color, 0x893210u);
  EXPECT_EQ(orange.strength, 3);
  EXPECT_EQ(orange.quality, 100);
  EXPECT_EQ(orange.blurX, 0);
  EXPECT_EQ(shadow(ColorStyles::BUTTON_GRAY_TEXT_FILTERS).color, 0x7F7F7Fu);
  EXPECT_EQ(shadow(ColorStyles::TEXT_BLACK_SHADOW).alpha, 0.6);
  EXPECT_EQ(shadow(ColorStyles::TEXT_WHITE_SHADOW).angle, 90);
  EXPECT_EQ(shadow(ColorStyles::TEXT_BROWN_SHADOW).strength, 1);

  const auto& down = dynamic_cast<const BevelFilter&>(*ColorStyles::BUTTON_DOWN.at(0));
  EXPECT_EQ(down.highlightColor, 0x000000u);
  EXPECT_EQ(down.highlightAlpha, 0.3);
  EXPECT_EQ(down.shadowColor, 0xFFFFFFu);
  EXPECT_EQ(down.shadowAlpha, 0.2);
  EXPECT_EQ(down.type, "inner");
  EXPECT_FALSE(down.knockout);

  const auto& stars = dynamic_cast<const GlowFilter&>(*ColorStyles::_STARS_FILTERS.at(0));
  EXPECT_EQ(stars.color, 0xF5ECCEu);
  EXPECT_EQ(stars.blurY, 2);
}

TEST(ColorStyles, ListsGoOntoObjectsAsCopies) {
  auto shape = std::make_shared<Shape>();
  shape->setFilters(ColorStyles::TEXT_BLACK_SHADOW);
  ASSERT_EQ(shape->filterList().size(), 1u);
  // With equal pointers the shape would share its filter with the preset, and a change to one
  // would show in the other.
  EXPECT_NE(shape->filterList()[0].get(), ColorStyles::TEXT_BLACK_SHADOW[0].get());

  // The text shadows are variables a game may replace.
  auto saved = ColorStyles::TEXT_WHITE_SHADOW;
  ColorStyles::TEXT_WHITE_SHADOW = {std::make_shared<DropShadowFilter>(2, 90, 0xFFFFFF, 1, 0, 0)};
  EXPECT_EQ(dynamic_cast<const DropShadowFilter&>(*ColorStyles::TEXT_WHITE_SHADOW[0]).distance, 2);
  // saved holds the pointers of the old list, so this brings back the same filter objects for the
  // tests that follow.
  ColorStyles::TEXT_WHITE_SHADOW = saved;
}
