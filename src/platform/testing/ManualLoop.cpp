/*
 * Timers sit in a map sorted by due time and sequence number, and a second map leads from each id
 * to that key so that a cancel can find its entry. advance() takes due timers out one at a time
 * and drains posted callbacks and background jobs between them, all on the calling thread.
 * Whatever a callback schedules, posts or cancels therefore takes effect before the next timer is
 * picked.
 */
#include "platform/testing/ManualLoop.h"

#include <stdexcept>

namespace vorn::platform::testing {

ManualLoop::ManualLoop(std::int64_t calendarStart) : calendarStart_(calendarStart) {}

ManualLoop::~ManualLoop() = default;

Loop::TimerId ManualLoop::scheduleTimer(std::int64_t delayMs, Callback cb) {
  TimerId id = nextId_++;
  // A negative delay counts as 0. The sequence number keeps keys unique: two 50 ms timers set at
  // clock 100 get (150, 0) and (150, 1).
  auto key = std::make_pair(now_ + std::max<std::int64_t>(0, delayMs), seq_++);
  timers_.emplace(key, std::make_pair(id, std::move(cb)));
  byId_.emplace(id, key);
  return id;
}

void ManualLoop::cancelTimer(TimerId id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return;
  timers_.erase(it->second);
  byId_.erase(it);
}

void ManualLoop::post(Callback cb) { posted_.push_back(std::move(cb)); }

void ManualLoop::runInBackground(std::function<void()> work, std::function<void(std::exception_ptr)> done) {
  work_.emplace_back(std::move(work), std::move(done));
}

std::size_t ManualLoop::runBackgroundWork(bool completionsLater) {
  std::size_t n = 0;
  while (!work_.empty()) {
    auto job = std::move(work_.front());
    work_.pop_front();
    std::exception_ptr error;
    try {
      job.first();
    } catch (...) {
      error = std::current_exception();
    }
    if (job.second && completionsLater)
      post([done = std::move(job.second), error] { done(error); });
    else if (job.second)
      invoke([&] { job.second(error); });
    ++n;
  }
  return n;
}

void ManualLoop::drain() {
  for (;;) {
    // Posted callbacks go before background jobs, and the check starts over after each one.
    if (!posted_.empty()) {
      auto cb = std::move(posted_.front());
      posted_.pop_front();
      invoke(cb);
      continue;
    }
    if (!holdWork_ && !work_.empty()) {
      runBackgroundWork();
      continue;
    }
    break;
  }
}

void ManualLoop::run() { drain(); }

void ManualLoop::advance(std::int64_t ms) {
  if (ms < 0) throw std::invalid_argument("ManualLoop::advance: negative time");
  std::int64_t target = now_ + ms;
  drain();
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    // The timer leaves both maps before its callback runs, so a callback that cancels its own id
    // finds nothing to erase.
    auto node = timers_.extract(timers_.begin());
    byId_.erase(node.mapped().first);
    now_ = std::max(now_, node.key().first);
    invoke(node.mapped().second);
    drain();
  }
  now_ = target;
  drain();
}

bool ManualLoop::advanceToNextTimer() {
  drain();
  if (timers_.empty()) return false;
  advance(timers_.begin()->first.first - now_);
  return true;
}

void ManualLoop::stepFrame() {
  drain();
  pumpFrame();
  drain();
}

void ManualLoop::stepFrames(int n) {
  for (int i = 0; i < n; ++i) stepFrame();
}

}  // namespace vorn::platform::testing
