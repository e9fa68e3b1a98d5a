/*
 * Turns each stage failure into a timed wait that ends in a retry event, with change events for
 * the countdown in between. While waiting_ is false, ticks and retryNow() do nothing. The failure
 * count outlives a retry, so the next failure moves further along the delays; only
 * stageCompleted() clears it.
 */
#include "resources/commands/ResourceMapRecovery.h"

#include <algorithm>

#include "locale/Locale.h"
#include "platform/loop/TimerEvent.h"
#include "shell/Tracer.h"

namespace vorn::resources {

ResourceMapRecovery::ResourceMapRecovery(std::vector<std::int64_t> delaysMs) : delays_(std::move(delaysMs)) {
  // Keeps the list from being empty, as stageFailed() uses size() - 1 as its last index.
  if (delays_.empty()) delays_.push_back(5000);
  tickHandle_ = timer_.listen(platform::TimerEvent::TIMER, [this](platform::Event&) { tick(); });
}

ResourceMapRecovery::~ResourceMapRecovery() { timer_.stop(); }

void ResourceMapRecovery::stageFailed(const std::string& reason) {
  // With five delays the first failure takes index 0, and the fifth and all later ones take index
  // 4.
  const std::size_t step = std::min<std::size_t>(static_cast<std::size_t>(failures_), delays_.size() - 1);
  ++failures_;
  delayMs_ = delays_[step];
  // Rounded up, so 1500 ms counts down from 2.
  secondsLeft_ = static_cast<int>((delayMs_ + 999) / 1000);
  waiting_ = true;
  shell::Tracer::add("ResourceMapRecovery: the resources stage failed (" + reason + "); attempt " +
                     std::to_string(failures_ + 1) + " in " + std::to_string(secondsLeft_) + " s");
  timer_.reset();
  // Whole seconds for the countdown; a wait shorter than a second still
  // waits its own length.
  timer_.setDelay(static_cast<double>(std::min<std::int64_t>(delayMs_, 1000)));
  timer_.start();
  platform::Event change(CHANGE);
  dispatchEvent(change);
}

void ResourceMapRecovery::stageCompleted() {
  cancel();
  failures_ = 0;
  delayMs_ = 0;
}

void ResourceMapRecovery::retryNow() {
  if (!waiting_) return;
  shell::Tracer::add("ResourceMapRecovery: trying again now");
  fire();
}

void ResourceMapRecovery::cancel() {
  timer_.reset();
  waiting_ = false;
  secondsLeft_ = 0;
}

void ResourceMapRecovery::tick() {
  if (!waiting_) return;
  if (--secondsLeft_ <= 0) {
    fire();
    return;
  }
  platform::Event change(CHANGE);
  dispatchEvent(change);
}

void ResourceMapRecovery::fire() {
  // The wait is cleared before the dispatch, so a listener that calls stageFailed() at once keeps
  // its new wait.
  timer_.reset();
  waiting_ = false;
  secondsLeft_ = 0;
  platform::Event retry(RETRY);
  dispatchEvent(retry);
}

std::string ResourceMapRecovery::statusText() const {
  std::string text = locale::Locale::getString(TEXT_KEY, secondsLeft_);
  // Getting the key itself back is taken to mean that the table has no such text.
  if (text != TEXT_KEY) return text;
  text = BUILT_IN_TEXT;
  const auto at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(secondsLeft_));
  return text;
}

}  // namespace vorn::resources
