#pragma once
// The one event thread. Everything the launcher does runs as a callback of
// this loop: timers, frame notices, I/O completions, results of background
// work. A backend (libuv on the desktop, a manual clock in tests) implements
// the scheduling; this class holds what every backend shares: the installed
// instance, the frame notices and the uncaught-error hook.
//
// An exception that escapes a callback is caught by the loop and handed to
// the uncaught-error hook; the loop itself never dies of it.

#include <cstdint>
#include <exception>
#include <functional>

#include "platform/events/EventDispatcher.h"

namespace vorn::platform {

class Loop {
 public:
  using Callback = std::function<void()>;
  using TimerId = std::uint64_t;
  using ErrorHook = std::function<void(std::exception_ptr)>;

  virtual ~Loop();
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  // The installed loop; throws std::logic_error when there is none.
  static Loop& current();
  static Loop* currentOrNull();

  // Milliseconds since the loop was created (the running clock).
  virtual std::int64_t now() const = 0;
  // Milliseconds since the Unix epoch (the calendar clock).
  virtual std::int64_t calendarTime() const = 0;

  // Runs cb once, delayMs from now (0 means on a later turn of the loop,
  // never inside this call). Timers due at the same instant run in the order
  // they were scheduled.
  virtual TimerId scheduleTimer(std::int64_t delayMs, Callback cb) = 0;
  virtual void cancelTimer(TimerId id) = 0;

  // Runs cb on a later turn of the loop. Safe to call from any thread.
  virtual void post(Callback cb) = 0;

  // Runs work on a worker thread and then done on the loop, with the
  // exception work threw (or null).
  virtual void runInBackground(std::function<void()> work, std::function<void(std::exception_ptr)> done) = 0;

  // Runs until stop(). Backends without a real clock may not support it.
  virtual void run() = 0;
  virtual void stop() = 0;

  // Frame notices: "enterFrame", "exitFrame" and "render", in this order,
  // once per frame at frameRate() frames per second.
  EventDispatcher& frames() { return frames_; }
  double frameRate() const { return frameRate_; }
  virtual void setFrameRate(double fps);
  std::uint64_t frameCount() const { return frameCount_; }

  // Calls fn, catching what escapes it and handing it to the hook.
  void invoke(const Callback& fn) noexcept;
  void reportUncaught(std::exception_ptr error) noexcept;
  // Installs the one hook (the application object installs itself); an empty
  // function restores the default, which writes the error to the console.
  void setUncaughtErrorHook(ErrorHook hook) { errorHook_ = std::move(hook); }

  // Describes an exception for logs: its what() for standard exceptions.
  static std::string describe(std::exception_ptr error);

 protected:
  Loop();
  // Sends one frame's notices; backends call this at the frame rate.
  void pumpFrame();

 private:
  EventDispatcher frames_;
  double frameRate_ = 60;
  std::uint64_t frameCount_ = 0;
  ErrorHook errorHook_;
  Loop* previous_ = nullptr;
};

// Shorthands for the clocks of the installed loop.
inline std::int64_t getTimer() { return Loop::current().now(); }
inline std::int64_t calendarTime() { return Loop::current().calendarTime(); }

}  // namespace vorn::platform
