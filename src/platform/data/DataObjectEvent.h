#pragma once
// An event that carries a data object: the "change" a data object sends
// about itself (with the name of the value that changed), or any event whose
// payload is one (the game's "purchase" carries the offer to buy).

#include <memory>
#include <string>

#include "platform/events/Event.h"

namespace vorn::platform {

class DataObject;

class DataObjectEvent : public Event {
 public:
  static constexpr const char* CHANGE = "change";

  DataObjectEvent(std::string type, std::shared_ptr<DataObject> payload, std::string changedProperty = {},
                  bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable), data(std::move(payload)), property(std::move(changedProperty)) {}

  std::shared_ptr<DataObject> data;
  // For "change": the value that changed.
  std::string property;

  // The payload as T, or null when there is none or it is of another type.
  template <class T>
  std::shared_ptr<T> dataAs() const {
    return std::dynamic_pointer_cast<T>(data);
  }

  VORN_EVENT_CLONE(DataObjectEvent)
  std::string toString() const override;
};

}  // namespace vorn::platform
