#pragma once
// The base of every loading-stage command that works on the run's record.
// It keeps the context for its subclass and can fail the command when a
// time-out runs out (no stage command of the launcher sets one: 0 means
// none).
//
// Subclasses implement run(), which execute() calls once the command is
// running (and the time-out, when it starts by itself, is counting), and
// report through completeWithContext() or the plain reports of AsyncCommand.
// A report that comes after the time-out failed the command is refused like
// any second report; the time-out is never counted after a report.

#include <any>
#include <cstdint>
#include <memory>

#include "platform/commands/AsyncCommand.h"
#include "platform/loop/Loop.h"
#include "core/PreloadContext.h"

namespace vorn::core {

class AbstractPreloadContextCommand : public platform::AsyncCommand {
 public:
  explicit AbstractPreloadContextCommand(std::shared_ptr<PreloadContext> context, std::int64_t timeoutMs = 0,
                                         bool autoStartTimeout = true);
  ~AbstractPreloadContextCommand() override;

  void execute() final;

  const std::shared_ptr<PreloadContext>& context() const { return _context; }
  std::int64_t timeout() const { return _timeout; }

  // The context a stage command completed with, or null when the result is
  // not one.
  static std::shared_ptr<PreloadContext> contextOf(const std::any& result);

 protected:
  virtual void run() = 0;

  // Completes with the context as the result.
  bool completeWithContext() { return notifyComplete(_context); }

  // Starts (or restarts) the time-out; without a time-out does nothing.
  void startTimeout();
  void stopTimeout();
  // Runs when the time-out expires before any report; fails the command by
  // default.
  virtual void timeoutHandler();

 private:
  std::shared_ptr<PreloadContext> _context;
  std::int64_t _timeout;
  bool _autoStartTimeout;
  platform::Loop::TimerId _timer = 0;
};

}  // namespace vorn::core
