#pragma once
// What the launcher does when stage B cannot get its resource map or string
// file (the sequence of LoadAndParseRewriterCommand and
// LoadAndParseLocaleCommand fails): without a map nothing further can run,
// so instead of standing still it waits and tries stage B again.
//
// The controller, on the failure of stage B's sequence, calls stageFailed()
// and keeps the update display up; the progress bar goes on showing its
// pictures and hints, and the line above it shows statusText(), which
// counts down the seconds to the next attempt (a "change" event each
// second). On "retry" the controller removes the update display and runs
// stage B again from its first step. Waits grow 5, 10, 20, 40 s and then
// stay at 60 s; there is no limit, as the launcher has nothing else to offer
// without its map, and the player can always leave with Back. When the
// application is activated again (the player came back, the network may be
// back too), retryNow() skips the rest of the wait. stageCompleted() on the
// completion of the tar update starts the next failure at 5 s again.
//
// Failing stages do not leave damaged local copies behind (the map's
// version record and the string file's registry record are dropped), so a
// retry fetches fresh ones.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/events/EventDispatcher.h"
#include "platform/loop/Timer.h"

namespace vorn::resources {

class ResourceMapRecovery : public platform::EventDispatcher {
 public:
  static constexpr const char* RETRY = "retry";
  static constexpr const char* CHANGE = "change";
  // The string table key of the status line; its text takes the seconds as
  // %1. Without that key the built-in text below is used.
  static constexpr const char* TEXT_KEY = "resource_map_retry_text";
  static constexpr const char* BUILT_IN_TEXT = "Нет связи с сервером игры. Повторим через %1 с";

  explicit ResourceMapRecovery(std::vector<std::int64_t> delaysMs = {5000, 10000, 20000, 40000, 60000});
  ~ResourceMapRecovery() override;

  void stageFailed(const std::string& reason);
  void stageCompleted();
  // While waiting: "retry" at once.
  void retryNow();
  // Stops waiting without a "retry" (for instance at a change of account).
  void cancel();

  bool waiting() const { return waiting_; }
  int failures() const { return failures_; }
  // The wait the last failure started, in milliseconds.
  std::int64_t delayMs() const { return delayMs_; }
  int secondsLeft() const { return secondsLeft_; }
  std::string statusText() const;

 private:
  void tick();
  void fire();

  std::vector<std::int64_t> delays_;
  platform::Timer timer_{1000, 0};
  platform::ListenerHandle tickHandle_;
  int failures_ = 0;
  std::int64_t delayMs_ = 0;
  int secondsLeft_ = 0;
  bool waiting_ = false;
};

}  // namespace vorn::resources
