/*
 * Holds the parameters of a glow for the renderer to read; it computes nothing itself, and its
 * clone() comes from BitmapFilterOf.
 */
#pragma once
#include <cstdint>

#include "platform/display/BitmapFilter.h"

namespace vorn::platform {

class GlowFilter : public BitmapFilterOf<GlowFilter> {
 public:
  // Values are stored as given, without clamping or masking.
  GlowFilter(std::uint32_t color = 0xFF0000, double alpha = 1, double blurX = 6, double blurY = 6,
             double strength = 2, int quality = 1, bool inner = false, bool knockout = false)
      : color(color), alpha(alpha), blurX(blurX), blurY(blurY), strength(strength), quality(quality), inner(inner),
        knockout(knockout) {}
  std::uint32_t color;
  double alpha;
  double blurX;
  double blurY;
  double strength;
  int quality;
  bool inner;
  bool knockout;
};

}  // namespace vorn::platform
