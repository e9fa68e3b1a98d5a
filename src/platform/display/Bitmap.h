#pragma once
#include <memory>
#include <string>

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObject.h"

namespace vorn::platform {

// Shows a BitmapData at the origin, one unit per pixel. Smoothing picks
// bilinear filtering when the picture is scaled or rotated.
class Bitmap : public DisplayObject {
 public:
  explicit Bitmap(std::shared_ptr<BitmapData> data = nullptr, bool smoothing = false)
      : data_(std::move(data)), smoothing_(smoothing) {}

  const std::shared_ptr<BitmapData>& bitmapData() const { return data_; }
  void setBitmapData(std::shared_ptr<BitmapData> data) {
    data_ = std::move(data);
    invalidateDisplay();
  }
  bool smoothing() const { return smoothing_; }
  void setSmoothing(bool s) {
    smoothing_ = s;
    invalidateDisplay();
  }
  std::string pixelSnapping = "auto";

  Rectangle localBounds() const override {
    if (!data_ || data_->disposed()) return {};
    return data_->rect();
  }

 private:
  std::shared_ptr<BitmapData> data_;
  bool smoothing_;
};

}  // namespace vorn::platform
