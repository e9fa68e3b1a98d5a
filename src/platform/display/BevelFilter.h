#pragma once
#include <cstdint>
#include <string>

#include "platform/display/BitmapFilter.h"

namespace vorn::platform {

// type is "inner", "outer" or "full". The highlight lies toward the light
// (the angle), the shadow on the opposite side.
class BevelFilter : public BitmapFilterOf<BevelFilter> {
 public:
  BevelFilter(double distance = 4, double angle = 45, std::uint32_t highlightColor = 0xFFFFFF,
              double highlightAlpha = 1, std::uint32_t shadowColor = 0, double shadowAlpha = 1, double blurX = 4,
              double blurY = 4, double strength = 1, int quality = 1, std::string type = "inner",
              bool knockout = false)
      : distance(distance), angle(angle), highlightColor(highlightColor), highlightAlpha(highlightAlpha),
        shadowColor(shadowColor), shadowAlpha(shadowAlpha), blurX(blurX), blurY(blurY), strength(strength),
        quality(quality), type(std::move(type)), knockout(knockout) {}
  double distance;
  double angle;
  std::uint32_t highlightColor;
  double highlightAlpha;
  std::uint32_t shadowColor;
  double shadowAlpha;
  double blurX;
  double blurY;
  double strength;
  int quality;
  std::string type;
  bool knockout;
};

}  // namespace vorn::platform
