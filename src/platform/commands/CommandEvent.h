#pragma once
#include <any>
#include <string>

#include "platform/events/Event.h"

namespace vorn::platform {

// The report of an asynchronous command: completion with an optional result,
// or failure with a reason text.
class CommandEvent : public Event {
 public:
  static constexpr const char* COMPLETE = "complete";
  static constexpr const char* FAIL = "fail";

  CommandEvent(std::string type, std::any result = {}, std::string reason = {})
      : Event(std::move(type)), result(std::move(result)), reason(std::move(reason)) {}

  std::any result;
  std::string reason;

  // The result as T, or null when there is none or it is of another type.
  template <class T>
  const T* resultAs() const {
    return std::any_cast<T>(&result);
  }

  VORN_EVENT_CLONE(CommandEvent)
  std::string toString() const override {
    return formatToString("CommandEvent", reason.empty() ? std::string() : "reason=\"" + reason + "\"");
  }
};

}  // namespace vorn::platform
