#pragma once
#include <array>

#include "platform/display/BitmapFilter.h"

namespace vorn::platform {

// Four rows (red, green, blue, alpha of the result) of five entries: factors
// for the source's red, green, blue and alpha, and an offset on the 0-255
// scale. Applied to unpremultiplied colour.
class ColorMatrixFilter : public BitmapFilterOf<ColorMatrixFilter> {
 public:
  ColorMatrixFilter() = default;
  explicit ColorMatrixFilter(const std::array<double, 20>& m) : matrix(m) {}
  std::array<double, 20> matrix{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
};

}  // namespace vorn::platform
