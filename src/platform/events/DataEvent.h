/*
 * Event that carries one JSON value to its listeners in a public field; the payload is moved in,
 * and bubbling and canceling are off unless requested.
 */
#pragma once
#include <nlohmann/json.hpp>

#include "platform/events/Event.h"

namespace vorn::platform {

// An event with one payload value.
class DataEvent : public Event {
 public:
  static constexpr const char* DATA = "data";

  DataEvent(std::string type, nlohmann::json payload, bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable), data(std::move(payload)) {}

  nlohmann::json data;

  VORN_EVENT_CLONE(DataEvent)
  std::string toString() const override;
};

}  // namespace vorn::platform
