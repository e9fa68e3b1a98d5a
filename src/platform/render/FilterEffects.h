#pragma once
// Applies display filters to an object's rendered pixels (premultiplied
// ARGB, tightly packed). Blurs are box blurs repeated quality times (at
// most 3, the renderer's maximum); a blur of one pixel or less is none.
// Shadows, glows and bevels are built from the blurred opacity of the
// object: outer ones lie beneath it, inner ones on it and only within it.

#include <cstdint>

#include "platform/display/BitmapFilter.h"

namespace vorn::platform {

class FilterEffects {
 public:
  // Pixels the filter may reach beyond the object's own, at this scale
  // (screen pixels per object unit).
  static int padding(const BitmapFilter& filter, double scale);
  static void apply(const BitmapFilter& filter, std::uint32_t* pixels, int width, int height, double scale);
};

}  // namespace vorn::platform
