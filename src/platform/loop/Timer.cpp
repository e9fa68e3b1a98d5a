#include "platform/loop/Timer.h"

#include <cmath>
#include <stdexcept>

namespace vorn::platform {

Timer::Timer(double delayMs, int repeatCount) : delay_(delayMs), repeatCount_(repeatCount) {
  if (!(delayMs >= 0) || std::isinf(delayMs)) throw std::invalid_argument("Timer delay must be a finite number >= 0");
  if (repeatCount < 0) throw std::invalid_argument("Timer repeatCount must be >= 0");
}

Timer::~Timer() { disarm(); }

void Timer::start() {
  if (running_) return;
  running_ = true;
  arm();
}

void Timer::stop() {
  running_ = false;
  disarm();
}

void Timer::reset() {
  stop();
  currentCount_ = 0;
}

void Timer::setDelay(double delayMs) {
  if (!(delayMs >= 0) || std::isinf(delayMs)) throw std::invalid_argument("Timer delay must be a finite number >= 0");
  delay_ = delayMs;
  if (running_) {
    disarm();
    arm();
  }
}

void Timer::setRepeatCount(int count) {
  if (count < 0) throw std::invalid_argument("Timer repeatCount must be >= 0");
  repeatCount_ = count;
  if (running_ && repeatCount_ > 0 && currentCount_ >= repeatCount_) stop();
}

void Timer::arm() {
  loop_ = &Loop::current();
  // The runtime never fires a timer faster than about once a millisecond.
  auto ms = static_cast<std::int64_t>(std::llround(delay_ < 1 ? 1 : delay_));
  pending_ = loop_->scheduleTimer(ms, [this] {
    pending_ = 0;
    fire();
  });
}

void Timer::disarm() {
  if (pending_ && loop_ && Loop::currentOrNull() == loop_) loop_->cancelTimer(pending_);
  pending_ = 0;
}

void Timer::fire() {
  if (!running_) return;
  ++currentCount_;
  bool last = repeatCount_ > 0 && currentCount_ >= repeatCount_;
  if (last)
    running_ = false;
  else
    arm();
  // Listeners may stop, reset or destroy the timer; nothing of it is touched
  // after a dispatch that could have done so.
  auto alive = weak_.weak();
  dispatchEvent(TimerEvent(TimerEvent::TIMER));
  if (last && alive) dispatchEvent(TimerEvent(TimerEvent::TIMER_COMPLETE));
}

}  // namespace vorn::platform
