#pragma once
#include <string>

#include "platform/events/Event.h"

namespace vorn::platform {

// A web view's address: "locationChanging" when a navigation asks for it
// (once more for every redirect), "locationChange" once the view shows it.
class LocationChangeEvent : public Event {
 public:
  static constexpr const char* LOCATION_CHANGING = "locationChanging";
  static constexpr const char* LOCATION_CHANGE = "locationChange";

  LocationChangeEvent(std::string type, std::string location) : Event(std::move(type)), location(std::move(location)) {}
  std::string location;

  VORN_EVENT_CLONE(LocationChangeEvent)
  // The address less its query: a sign-in result travels in the query.
  std::string toString() const override {
    return formatToString("LocationChangeEvent", "location=\"" + location.substr(0, location.find('?')) + "\"");
  }
};

}  // namespace vorn::platform
