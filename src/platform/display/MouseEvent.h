#pragma once
#include "platform/events/Event.h"

namespace vorn::platform {

class InteractiveObject;

// Pointer events. Touches arrive as the primary mouse button. Positions are
// in stage pixels (stageX/stageY) and in the target's own space
// (localX/localY, computed for the target when the event is made).
class MouseEvent : public Event {
 public:
  static constexpr const char* CLICK = "click";
  static constexpr const char* MOUSE_DOWN = "mouseDown";
  static constexpr const char* MOUSE_UP = "mouseUp";
  static constexpr const char* MOUSE_MOVE = "mouseMove";
  static constexpr const char* MOUSE_OVER = "mouseOver";
  static constexpr const char* MOUSE_OUT = "mouseOut";
  static constexpr const char* ROLL_OVER = "rollOver";
  static constexpr const char* ROLL_OUT = "rollOut";

  // rollOver and rollOut do not bubble; the others do.
  MouseEvent(std::string type, double localX = 0, double localY = 0, double stageX = 0, double stageY = 0,
             InteractiveObject* relatedObject = nullptr, bool buttonDown = false)
      : Event(type, bubblesByDefault(type), false), localX(localX), localY(localY), stageX(stageX), stageY(stageY),
        relatedObject(relatedObject), buttonDown(buttonDown) {}

  static bool bubblesByDefault(const std::string& type) { return type != ROLL_OVER && type != ROLL_OUT; }

  double localX;
  double localY;
  double stageX;
  double stageY;
  InteractiveObject* relatedObject;
  bool buttonDown;

  VORN_EVENT_CLONE(MouseEvent)
  std::string toString() const override {
    return formatToString("MouseEvent", "localX=" + std::to_string(localX) + " localY=" + std::to_string(localY) +
                                            " stageX=" + std::to_string(stageX) +
                                            " stageY=" + std::to_string(stageY));
  }
};

}  // namespace vorn::platform
