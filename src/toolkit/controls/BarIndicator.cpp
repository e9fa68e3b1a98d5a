#include "toolkit/controls/BarIndicator.h"

#include <algorithm>
#include <cmath>

namespace vorn::toolkit {

namespace {
double alphaOf(std::uint32_t argb) { return ((argb >> 24) & 0xFF) / 255.0; }
}  // namespace

BarIndicator::BarIndicator(double width, double height, std::uint32_t backgroundColor, std::uint32_t indicatorColor,
                           double progress)
    : width_(width), height_(height), background_(backgroundColor), indicator_(indicatorColor), progress_(progress) {
  redraw();
}

void BarIndicator::setProgress(double value) {
  if (value == progress_) return;
  progress_ = value;
  redraw();
}

void BarIndicator::redraw() {
  auto& g = graphics();
  g.clear();
  // The whole extent is always part of the shape (transparent when the
  // background is), so its bounds do not change with the progress.
  g.beginFill(background_ & 0xFFFFFF, alphaOf(background_));
  g.drawRect(0, 0, width_, height_);
  g.endFill();
  double f = std::isnan(progress_) ? 0 : std::clamp(progress_, 0.0, 1.0);
  if (f > 0) {
    g.beginFill(indicator_ & 0xFFFFFF, alphaOf(indicator_));
    g.drawRect(0, 0, width_ * f, height_);
    g.endFill();
  }
}

}  // namespace vorn::toolkit
