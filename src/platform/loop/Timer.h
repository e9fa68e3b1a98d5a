#pragma once
// A timer in the manner of the game runtime: it fires "timer" every delay
// milliseconds, repeatCount times (0: without end), then "timerComplete".
// reset() stops it and sets the count back to zero.

#include <memory>

#include "platform/events/WeakFactory.h"
#include "platform/loop/Loop.h"
#include "platform/loop/TimerEvent.h"

namespace vorn::platform {

class Timer : public EventDispatcher {
 public:
  explicit Timer(double delayMs, int repeatCount = 0);
  ~Timer() override;

  void start();
  void stop();
  void reset();

  bool running() const { return running_; }
  int currentCount() const { return currentCount_; }
  double delay() const { return delay_; }
  // Changing the delay of a running timer restarts its current interval.
  void setDelay(double delayMs);
  int repeatCount() const { return repeatCount_; }
  void setRepeatCount(int count);

 private:
  void arm();
  void disarm();
  void fire();

  double delay_;
  int repeatCount_;
  int currentCount_ = 0;
  bool running_ = false;
  Loop::TimerId pending_ = 0;
  Loop* loop_ = nullptr;
  // A listener may destroy the timer; fire() asks before it goes on.
  WeakFactory<Timer> weak_{this};
};

}  // namespace vorn::platform
