/*
 * Carries a key code and a character code for a key going down or up.
 */
#pragma once
#include <cstdint>

#include "platform/events/Event.h"

namespace vorn::platform {

// A key press. Device keys use the codes the device reports.
class KeyboardEvent : public Event {
 public:
  static constexpr const char* KEY_DOWN = "keyDown";
  static constexpr const char* KEY_UP = "keyUp";
  static constexpr std::uint32_t MENU = 16777234;    // 0x01000012
  static constexpr std::uint32_t BACK = 16777238;    // 0x01000016
  static constexpr std::uint32_t SEARCH = 16777247;  // 0x0100001F

  // Both flags passed to Event are true, so the event bubbles and can be cancelled; charCode stays
  // 0 when the caller gives none.
  KeyboardEvent(std::string type, std::uint32_t keyCode, std::uint32_t charCode = 0)
      : Event(std::move(type), true, true), keyCode(keyCode), charCode(charCode) {}
  std::uint32_t keyCode;
  std::uint32_t charCode;
  VORN_EVENT_CLONE(KeyboardEvent)
  std::string toString() const override {
    // Codes print in decimal, so MENU without a character gives "keyCode=16777234 charCode=0".
    return formatToString("KeyboardEvent", "keyCode=" + std::to_string(keyCode) + " charCode=" + std::to_string(charCode));
  }
};

}  // namespace vorn::platform
