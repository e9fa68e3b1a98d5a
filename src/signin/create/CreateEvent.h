#pragma once
// The creation form's request for a character: "create", not bubbling, with
// the chosen values as the creation request sends them.

#include <cstdint>
#include <string>

#include "platform/events/Event.h"

namespace vorn::signin {

class CreateEvent : public platform::Event {
 public:
  static constexpr const char* CREATE = "create";

  explicit CreateEvent(std::string type = CREATE, bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable) {}

  std::uint32_t fraction = 0;  // 1 or 2
  std::uint32_t avatar = 0;    // 1, 2, 3 (male pictures) or 9, 10, 11 (female pictures)
  std::uint32_t server = 0;    // 1 to 4
  std::string nick;
  std::string sex;  // "m" or "f", following the avatar

  VORN_EVENT_CLONE(CreateEvent)
  std::string toString() const override {
    return formatToString("CreateEvent", "fraction=" + std::to_string(fraction) + " avatar=" +
                                             std::to_string(avatar) + " server=" + std::to_string(server) +
                                             " sex=\"" + sex + "\"");
  }
};

}  // namespace vorn::signin
