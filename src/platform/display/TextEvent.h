#pragma once
#include <string>

#include "platform/events/Event.h"

namespace vorn::platform {

// "link": a tap on an "event:" link of a text field; text is what follows
// "event:". "textInput": characters typed into a focused input field, sent
// before they are inserted (cancelable: preventing it drops them).
class TextEvent : public Event {
 public:
  static constexpr const char* LINK = "link";
  static constexpr const char* TEXT_INPUT = "textInput";
  TextEvent(std::string type, std::string text, bool bubbles = true, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable), text(std::move(text)) {}
  std::string text;
  VORN_EVENT_CLONE(TextEvent)
  std::string toString() const override { return formatToString("TextEvent", "text=\"" + text + "\""); }
};

}  // namespace vorn::platform
