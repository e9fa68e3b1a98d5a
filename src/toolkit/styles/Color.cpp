#include "toolkit/styles/Color.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::toolkit {

namespace {

// A blended channel as the record stores it: truncated toward zero, and kept
// inside the 32-bit range so that absurd factors cannot overflow the cast.
std::int32_t truncated(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(std::clamp(v, lo, hi)));
}

std::int32_t blend(std::int32_t a, std::int32_t b, double factor, bool compare) {
  if (b > a || !compare) return truncated(a + (double(b) - a) * factor);
  if (b < a) return truncated(b + (double(a) - b) * factor);
  return b;
}

}  // namespace

Color::Color(std::uint32_t color) {
  if (color != 0) setColor(color);
}

std::int32_t Color::validateUnsignedByte(std::int32_t c) { return std::clamp<std::int32_t>(c, 0, 255); }

std::uint32_t Color::color() const {
  return (std::uint32_t(validateUnsignedByte(alpha)) << 24) | rgb();
}

void Color::setColor(std::uint32_t argb) {
  alpha = std::int32_t((argb >> 24) & 0xFF);
  setRgb(argb);
}

std::uint32_t Color::rgb() const {
  return (std::uint32_t(validateUnsignedByte(red)) << 16) | (std::uint32_t(validateUnsignedByte(green)) << 8) |
         std::uint32_t(validateUnsignedByte(blue));
}

void Color::setRgb(std::uint32_t value) {
  red = std::int32_t((value >> 16) & 0xFF);
  green = std::int32_t((value >> 8) & 0xFF);
  blue = std::int32_t(value & 0xFF);
}

void Color::invert() {
  red = 255 - red;
  green = 255 - green;
  blue = 255 - blue;
}

std::uint32_t Color::average(std::uint32_t colorFrom, std::uint32_t colorTo, double factor, bool compare) {
  // Records on the stack: no allocation, and unlike shared scratch records
  // the blend stays re-entrant.
  Color from(colorFrom), to(colorTo), result;
  result.alpha = blend(from.alpha, to.alpha, factor, compare);
  result.red = blend(from.red, to.red, factor, compare);
  result.green = blend(from.green, to.green, factor, compare);
  result.blue = blend(from.blue, to.blue, factor, compare);
  return result.color();
}

}  // namespace vorn::toolkit
