#pragma once
// Draws a display tree into a Frame with Cairo image surfaces. The same
// code serves the window and the headless mode.
//
// Objects with filters or a blend mode other than normal are drawn into a
// layer of their own (their screen bounds plus what the filters reach),
// the filters run on that layer in list order, and the layer is composed
// with the object's alpha and blend mode. Other objects pass their alpha
// down to their children, each child composed on its own, as the runtime
// does for containers without a layer.

#include "platform/display/DisplayObject.h"
#include "platform/display/Matrix.h"
#include "platform/render/Frame.h"

namespace vorn::platform {

class Stage;

class Renderer {
 public:
  // Sizes the frame to the stage, fills it with the stage colour and draws
  // the stage's children.
  void render(Stage& stage, Frame& frame);
  // Draws one object (with its children) through toFrame, which maps the
  // object's parent space onto the frame. With clear, the frame starts
  // transparent; otherwise the object is drawn over what is there.
  void renderObject(const DisplayObject& object, const Matrix& toFrame, Frame& frame, bool clear = true);
};

}  // namespace vorn::platform
