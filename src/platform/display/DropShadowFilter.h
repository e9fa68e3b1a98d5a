#pragma once
#include <cstdint>

#include "platform/display/BitmapFilter.h"

namespace vorn::platform {

// Angle in degrees; colour 0xRRGGBB (higher bits ignored); strength scales
// the shadow's opacity (clamped to 1 per pixel).
class DropShadowFilter : public BitmapFilterOf<DropShadowFilter> {
 public:
  DropShadowFilter(double distance = 4, double angle = 45, std::uint32_t color = 0, double alpha = 1,
                   double blurX = 4, double blurY = 4, double strength = 1, int quality = 1, bool inner = false,
                   bool knockout = false, bool hideObject = false)
      : distance(distance), angle(angle), color(color), alpha(alpha), blurX(blurX), blurY(blurY),
        strength(strength), quality(quality), inner(inner), knockout(knockout), hideObject(hideObject) {}
  double distance;
  double angle;
  std::uint32_t color;
  double alpha;
  double blurX;
  double blurY;
  double strength;
  int quality;
  bool inner;
  bool knockout;
  bool hideObject;
};

}  // namespace vorn::platform
