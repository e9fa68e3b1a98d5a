#pragma once
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Graphics.h"

namespace vorn::platform {

// A container with its own drawing below its children. With buttonMode and
// useHandCursor the pointer shows a hand over it.
class Sprite : public DisplayObjectContainer {
 public:
  Sprite() : graphics_(this) {}
  Graphics& graphics() { return graphics_; }
  const Graphics& graphics() const { return graphics_; }
  bool buttonMode = false;
  bool useHandCursor = true;
  Rectangle ownContentBounds() const override { return graphics_.bounds(); }
  bool hitTestContent(const Point& local, bool shapeFlag) const override {
    return graphics_.hitTest(local, shapeFlag);
  }

 private:
  Graphics graphics_;
};

}  // namespace vorn::platform
