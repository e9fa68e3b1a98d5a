#pragma once
// A plain horizontal progress bar: the background colour over the whole
// width and the indicator colour over the progress fraction of it (colours
// 0xAARRGGBB). The progress is kept as given; values below 0 draw nothing
// and values above 1 a full bar.

#include <cstdint>

#include "platform/display/Shape.h"

namespace vorn::toolkit {

class BarIndicator : public platform::Shape {
 public:
  BarIndicator(double width, double height, std::uint32_t backgroundColor, std::uint32_t indicatorColor,
               double progress = 0);

  double progress() const { return progress_; }
  void setProgress(double value);

  double barWidth() const { return width_; }
  double barHeight() const { return height_; }

 private:
  void redraw();
  double width_;
  double height_;
  std::uint32_t background_;
  std::uint32_t indicator_;
  double progress_;
};

}  // namespace vorn::toolkit
