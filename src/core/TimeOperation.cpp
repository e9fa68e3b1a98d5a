/*
 * Measures the span from construction to stop() as the difference of two platform::getTimer()
 * readings.
 */
#include "core/TimeOperation.h"

#include "platform/loop/Loop.h"

namespace vorn::core {

TimeOperation::TimeOperation(std::string name_, std::string comment_)
    : name(std::move(name_)), comment(std::move(comment_)), _startTime(platform::getTimer()) {}

void TimeOperation::stop() {
  // A repeated stop() overwrites the end, so the duration then runs to the latest call.
  _endTime = platform::getTimer();
  _stopped = true;
}

std::int64_t TimeOperation::duration() const {
  // While running, two calls in a row may differ.
  return _stopped ? _endTime - _startTime : platform::getTimer() - _startTime;
}

std::string TimeOperation::toString() const {
  std::string s = "TimeOperation";
  if (!name.empty()) s += ", name: " + name;
  if (!comment.empty()) s += ", comment: " + comment;
  if (_stopped) s += ", stopped ";
  s += ", duration: " + std::to_string(duration());
  return s;
}

}  // namespace vorn::core
