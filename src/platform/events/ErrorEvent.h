#pragma once
#include "platform/events/Event.h"

namespace vorn::platform {

// A failure report with a text and a numeric code ("ioError", "securityError",
// "error").
class ErrorEvent : public Event {
 public:
  static constexpr const char* ERROR = "error";
  static constexpr const char* IO_ERROR = "ioError";
  static constexpr const char* SECURITY_ERROR = "securityError";

  ErrorEvent(std::string type, std::string text, int errorID = 0, bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable), text(std::move(text)), errorID(errorID) {}

  std::string text;
  int errorID = 0;

  VORN_EVENT_CLONE(ErrorEvent)
  std::string toString() const override;
};

}  // namespace vorn::platform
