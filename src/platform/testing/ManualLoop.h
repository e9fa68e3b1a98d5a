#pragma once
// A deterministic loop for tests: time moves only when the test says so.
// advance(ms) fires every timer that falls due in that span, in due order
// (same instant: scheduling order), with the running clock set to each
// timer's due time while it runs; a 60-second time-out is tested in
// microseconds. Posted callbacks and background work run when the loop is
// drained, which advance() and stepFrame() do after every callback.

#include <cstdint>
#include <deque>
#include <map>
#include <utility>

#include "platform/loop/Loop.h"

namespace vorn::platform::testing {

class ManualLoop final : public Loop {
 public:
  explicit ManualLoop(std::int64_t calendarStart = 1767225600000);  // 2026-01-01T00:00:00Z
  ~ManualLoop() override;

  std::int64_t now() const override { return now_; }
  std::int64_t calendarTime() const override { return calendarStart_ + now_; }
  TimerId scheduleTimer(std::int64_t delayMs, Callback cb) override;
  void cancelTimer(TimerId id) override;
  void post(Callback cb) override;
  void runInBackground(std::function<void()> work, std::function<void(std::exception_ptr)> done) override;
  void run() override;  // drains; there is no real time to wait for
  void stop() override { stopped_ = true; }

  // Moves the clock forward by ms, firing due timers on the way.
  void advance(std::int64_t ms);
  // Fires timers up to and including the next due one; false when none.
  bool advanceToNextTimer();
  // Sends one frame's notices (and drains before and after).
  void stepFrame();
  void stepFrames(int n);
  // Runs posted callbacks and background work until none is left.
  void drain();

  // With held work, background jobs wait until runBackgroundWork().
  void setHoldBackgroundWork(bool hold) { holdWork_ = hold; }
  // Runs the held jobs; their completions run at once, or, with
  // completionsLater, are posted and wait for the next drain (as on a loop
  // that is busy while its workers finish).
  std::size_t runBackgroundWork(bool completionsLater = false);
  std::size_t pendingBackgroundWork() const { return work_.size(); }

  std::size_t pendingTimers() const { return timers_.size(); }
  bool stopped() const { return stopped_; }

 private:
  std::int64_t now_ = 0;
  std::int64_t calendarStart_;
  std::uint64_t seq_ = 0;
  TimerId nextId_ = 1;
  // (due, sequence) -> (id, callback)
  std::map<std::pair<std::int64_t, std::uint64_t>, std::pair<TimerId, Callback>> timers_;
  std::map<TimerId, std::pair<std::int64_t, std::uint64_t>> byId_;
  std::deque<Callback> posted_;
  std::deque<std::pair<std::function<void()>, std::function<void(std::exception_ptr)>>> work_;
  bool holdWork_ = false;
  bool stopped_ = false;
};

}  // namespace vorn::platform::testing
