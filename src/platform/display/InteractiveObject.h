#pragma once
#include "platform/display/DisplayObject.h"

namespace vorn::platform {

// An object that can be a pointer target and hold the focus.
class InteractiveObject : public DisplayObject {
 public:
  // With false, the object's own content is transparent to the pointer.
  bool mouseEnabled = true;
  bool doubleClickEnabled = false;
  bool tabEnabled = false;
  // Whether a tap on the object gives it the keyboard focus.
  virtual bool takesFocusOnClick() const { return false; }
  InteractiveObject* asInteractive() override { return this; }
};

}  // namespace vorn::platform
