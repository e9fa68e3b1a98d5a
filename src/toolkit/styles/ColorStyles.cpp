/*
 * Creates the shared filters once, as static objects, from a few helpers that fill in a colour
 * matrix or a hard one-unit text shadow. They are set up at run time in the order written here, so
 * code that runs during the static initialisation of another source file can still find null
 * pointers and empty lists; TextInputSkin, for one, reads BUTTON_OVER in its constructor.
 */
#include "toolkit/styles/ColorStyles.h"

#include <array>

namespace vorn::toolkit {

namespace {

using platform::BevelFilter;
using platform::ColorMatrixFilter;
using platform::DropShadowFilter;
using platform::GlowFilter;

using Row = std::array<double, 5>;

// Three colour rows; alpha always passes unchanged.
std::shared_ptr<ColorMatrixFilter> matrix(const Row& r, const Row& g, const Row& b) {
  // Four rows of five in one array: the weights of the incoming red, green, blue and alpha, then
  // an offset added to the result.
  std::array<double, 20> m{};
  for (int i = 0; i < 5; ++i) {
    m[i] = r[i];
    m[5 + i] = g[i];
    m[10 + i] = b[i];
  }
  // Row 3, column 3 (3 * 5 + 3 = 18) carries alpha over; left at 0 it would make everything
  // transparent.
  m[18] = 1;
  return std::make_shared<ColorMatrixFilter>(m);
}

// The same row for red, green and blue.
std::shared_ptr<ColorMatrixFilter> gray(const Row& row) { return matrix(row, row, row); }

// Scales each colour channel by itself: with f = 0.5 and no offset, 200 becomes 100.
std::shared_ptr<ColorMatrixFilter> diagonal(double f, double offset = 0) {
  return matrix({f, 0, 0, 0, offset}, {0, f, 0, 0, offset}, {0, 0, f, 0, offset});
}

// The blur of 0 gives the shadow a hard edge. Angles run clockwise on screen, so -90 puts it above
// the text and 90 below.
std::shared_ptr<DropShadowFilter> textShadow(double angle, std::uint32_t color, double alpha, double strength = 1,
                                             int quality = 1) {
  return std::make_shared<DropShadowFilter>(1, angle, color, alpha, 0, 0, strength, quality);
}

constexpr Row kZero{0, 0, 0, 0, 0};

}  // namespace

const std::shared_ptr<ColorMatrixFilter> ColorStyles::TrueGrayScale = gray({0.3, 0.6, 0.11, 0, 0});
const std::shared_ptr<ColorMatrixFilter> ColorStyles::GrayScale = gray({0.33, 0.33, 0.33, 0, 0});
const std::shared_ptr<ColorMatrixFilter> ColorStyles::DarkGrayScale = diagonal(0.3);
const std::shared_ptr<ColorMatrixFilter> ColorStyles::LIGHT_GRAY_SCALE = diagonal(0.5);
// Red alone sets all three channels; green and blue of the source are dropped.
const std::shared_ptr<ColorMatrixFilter> ColorStyles::GRAYSCALE_RED = gray({1, 0, 0, 0, 0});
const std::shared_ptr<ColorMatrixFilter> ColorStyles::GreenScale =
    matrix(kZero, {0.33, 0.33, 0.33, 0, 0}, kZero);
const std::shared_ptr<ColorMatrixFilter> ColorStyles::OrangeScale =
    matrix({0.66, 0.66, 0.66, 0, 0}, {0.33, 0.33, 0.33, 0, 0}, kZero);
const std::shared_ptr<ColorMatrixFilter> ColorStyles::RedScale = matrix({0.66, 0.66, 0.66, 0, 0}, kZero, kZero);
const std::shared_ptr<ColorMatrixFilter> ColorStyles::SoftRedScale = matrix({0.33, 0.33, 0.33, 0, 0}, kZero, kZero);
// The offset lifts the dark end: black becomes 52 in each channel, and a blue of 200 becomes 200 *
// 0.153 + 52 = 82.6.
const std::shared_ptr<ColorMatrixFilter> ColorStyles::PEAR =
    matrix({0.843, 0, 0, 0, 52}, {0, 0.843, 0, 0, 52}, {0, 0, 0.153, 0, 52});
const std::shared_ptr<ColorMatrixFilter> ColorStyles::CHETWODE_BLUE =
    matrix({0.475, 0, 0, 0, 60}, {0, 0.51, 0, 0, 60}, {0, 0, 0.882, 0, 60});

const std::shared_ptr<DropShadowFilter> ColorStyles::InputShadow =
    std::make_shared<DropShadowFilter>(1, 45, 0x463B2D, 1, 2, 2, 1, 1, true);
const std::shared_ptr<GlowFilter> ColorStyles::GoldenGlow = std::make_shared<GlowFilter>(0xFFCC33, 0.9, 6, 6, 2, 3);
const std::shared_ptr<GlowFilter> ColorStyles::OrangeGlow = std::make_shared<GlowFilter>(0xFFFFA500, 0.9, 4, 4, 2, 3);

const ColorStyles::FilterList ColorStyles::_STARS_FILTERS{std::make_shared<GlowFilter>(0xF5ECCE, 1, 2, 2)};
const ColorStyles::FilterList ColorStyles::BUTTON_ORANGE_TEXT_FILTERS{textShadow(-90, 0x893210, 0.4, 3, 100)};
const ColorStyles::FilterList ColorStyles::BUTTON_GRAY_TEXT_FILTERS{textShadow(-90, 0x7F7F7F, 0.4, 3, 100)};
const ColorStyles::FilterList ColorStyles::BUTTON_OVER{diagonal(1.3)};
// A pressed-in look: the dark colour sits on the lit side.
const ColorStyles::FilterList ColorStyles::BUTTON_DOWN{
    std::make_shared<BevelFilter>(3, 45, 0x000000, 0.3, 0xFFFFFF, 0.2, 3, 3, 1, 1, "inner", false)};

ColorStyles::FilterList ColorStyles::TEXT_BROWN_SHADOW{textShadow(-90, 0x893210, 0.4)};
ColorStyles::FilterList ColorStyles::TEXT_BLACK_SHADOW{textShadow(-90, 0x000000, 0.6)};
ColorStyles::FilterList ColorStyles::TEXT_WHITE_SHADOW{textShadow(90, 0xFFFFFF, 0.6)};

}  // namespace vorn::toolkit
