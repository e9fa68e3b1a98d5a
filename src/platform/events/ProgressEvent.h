#pragma once
#include <cstdint>

#include "platform/events/Event.h"

namespace vorn::platform {

// Progress of a long operation as two counts (bytes, files, steps...).
class ProgressEvent : public Event {
 public:
  static constexpr const char* PROGRESS = "progress";

  ProgressEvent(std::string type, double loaded, double total, bool bubbles = false, bool cancelable = false)
      : Event(std::move(type), bubbles, cancelable), bytesLoaded(loaded), bytesTotal(total) {}

  double bytesLoaded = 0;
  double bytesTotal = 0;

  VORN_EVENT_CLONE(ProgressEvent)
  std::string toString() const override;
};

}  // namespace vorn::platform
