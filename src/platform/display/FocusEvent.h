#pragma once
#include "platform/events/Event.h"

namespace vorn::platform {

class InteractiveObject;

// Sent to the object that gains focus ("focusIn") and the one that loses it
// ("focusOut"); both bubble. relatedObject is the other party.
class FocusEvent : public Event {
 public:
  static constexpr const char* FOCUS_IN = "focusIn";
  static constexpr const char* FOCUS_OUT = "focusOut";
  FocusEvent(std::string type, InteractiveObject* relatedObject = nullptr)
      : Event(std::move(type), true, false), relatedObject(relatedObject) {}
  InteractiveObject* relatedObject;
  VORN_EVENT_CLONE(FocusEvent)
  std::string toString() const override { return formatToString("FocusEvent"); }
};

}  // namespace vorn::platform
