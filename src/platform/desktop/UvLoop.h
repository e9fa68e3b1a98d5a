#pragma once
// The desktop event loop on libuv. Other desktop parts (libcurl, the window)
// reach the uv loop through uv().

#include <cstdint>
#include <memory>

#include "platform/loop/Loop.h"

struct uv_loop_s;

namespace vorn::platform::desktop {

class UvLoop final : public Loop {
 public:
  UvLoop();
  ~UvLoop() override;

  std::int64_t now() const override;
  std::int64_t calendarTime() const override;
  TimerId scheduleTimer(std::int64_t delayMs, Callback cb) override;
  void cancelTimer(TimerId id) override;
  void post(Callback cb) override;
  void runInBackground(std::function<void()> work, std::function<void(std::exception_ptr)> done) override;
  void run() override;
  void stop() override;
  void setFrameRate(double fps) override;

  // Frame notices run while true. They do not keep the loop alive on their
  // own: run() returns once nothing else is pending, unless keepAlive is set.
  void setFramesEnabled(bool enabled);
  void setKeepAlive(bool keepAlive);

  uv_loop_s* uv();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::platform::desktop
