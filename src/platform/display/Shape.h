#pragma once
#include "platform/display/DisplayObject.h"
#include "platform/display/Graphics.h"

namespace vorn::platform {

// Vector drawing without pointer input of its own: a hit on a shape makes
// its nearest interactive ancestor the target.
class Shape : public DisplayObject {
 public:
  Shape() : graphics_(this) {}
  Graphics& graphics() { return graphics_; }
  const Graphics& graphics() const { return graphics_; }
  Rectangle localBounds() const override { return graphics_.bounds(); }
  bool hitTestContent(const Point& local, bool shapeFlag) const override {
    return graphics_.hitTest(local, shapeFlag);
  }

 private:
  Graphics graphics_;
};

}  // namespace vorn::platform
