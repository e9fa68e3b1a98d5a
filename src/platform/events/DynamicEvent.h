#pragma once
#include <nlohmann/json.hpp>

#include "platform/events/Event.h"

namespace vorn::platform {

// An event that carries any number of named values (a JSON object).
class DynamicEvent : public Event {
 public:
  explicit DynamicEvent(std::string type, nlohmann::json values = nlohmann::json::object(),
                        bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable), values(std::move(values)) {}

  nlohmann::json values;

  // The named value, or null when it is not there.
  const nlohmann::json& get(const std::string& name) const;
  void set(const std::string& name, nlohmann::json value) { values[name] = std::move(value); }

  VORN_EVENT_CLONE(DynamicEvent)
  std::string toString() const override;
};

}  // namespace vorn::platform
