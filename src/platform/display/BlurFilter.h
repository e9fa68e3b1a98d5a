#pragma once
#include "platform/display/BitmapFilter.h"

namespace vorn::platform {

// Quality is the number of box-blur passes (1 low, 2 medium, 3 high);
// higher values are treated as 3.
class BlurFilter : public BitmapFilterOf<BlurFilter> {
 public:
  BlurFilter(double blurX = 4, double blurY = 4, int quality = 1) : blurX(blurX), blurY(blurY), quality(quality) {}
  double blurX;
  double blurY;
  int quality;
};

}  // namespace vorn::platform
