/*
 * Event type for a timer's ticks and its completion, with a clone hook and a text form for
 * logging.
 */
#pragma once
#include "platform/events/Event.h"

namespace vorn::platform {

class TimerEvent : public Event {
 public:
  static constexpr const char* TIMER = "timer";
  static constexpr const char* TIMER_COMPLETE = "timerComplete";
  using Event::Event;
  VORN_EVENT_CLONE(TimerEvent)
  std::string toString() const override { return formatToString("TimerEvent"); }
};

}  // namespace vorn::platform
