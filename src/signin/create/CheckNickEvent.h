#pragma once
// A nickname input asking for the server's word on a name: "check", bubbling
// and cancelable, carrying the name and the callback that takes the answer.
// Whoever sends the check calls callback(nick, answer) exactly once: with
// the decoded answer, or with null when the check failed.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/events/Event.h"

namespace vorn::signin {

class CheckNickEvent : public platform::Event {
 public:
  static constexpr const char* CHECK = "check";

  using Callback = std::function<void(const std::string& nick, const nlohmann::json& answer)>;

  CheckNickEvent(std::string type, std::string nick, Callback callback, bool bubbles = true, bool cancelable = true)
      : Event(std::move(type), bubbles, cancelable), nick(std::move(nick)), callback(std::move(callback)) {}

  std::string nick;
  Callback callback;

  VORN_EVENT_CLONE(CheckNickEvent)
  std::string toString() const override { return formatToString("CheckNickEvent", "nick=\"" + nick + "\""); }
};

}  // namespace vorn::signin
