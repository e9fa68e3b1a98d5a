#pragma once
// An ARGB colour as four separate channels. The channels are plain signed
// numbers so that blending and inversion can run past 0..255 without losing
// information; only packing (color, rgb) clamps each channel to a byte.

#include <cstdint>

namespace vorn::toolkit {

class Color {
 public:
  // 0 leaves every channel (alpha included) at 0.
  explicit Color(std::uint32_t color = 0);

  std::int32_t alpha = 0;
  std::int32_t red = 0;
  std::int32_t green = 0;
  std::int32_t blue = 0;

  // 0xAARRGGBB with every channel clamped to 0..255.
  std::uint32_t color() const;
  void setColor(std::uint32_t argb);
  // 0x00RRGGBB, clamped; setting it leaves alpha alone.
  std::uint32_t rgb() const;
  void setRgb(std::uint32_t rgb);

  // The colour channels only; alpha stays.
  void invert();

  static std::int32_t validateUnsignedByte(std::int32_t c);

  // Blends two ARGB values channel by channel and packs the result. Without
  // compare: from + (to - from) * factor, i.e. plain interpolation toward
  // colorTo. With compare: the factor is measured from the smaller channel
  // value toward the larger, whichever colour holds it. Every channel is
  // truncated toward zero before packing, which the drawing code's colour
  // steps depend on (0x171717 * 0.9 is 0x141414, not 0x151515).
  static std::uint32_t average(std::uint32_t colorFrom, std::uint32_t colorTo, double factor = 0.5,
                               bool compare = false);
};

}  // namespace vorn::toolkit
