/*
 * Runs a command against an optional one-shot timer on the current loop. execute() marks the
 * command running, arms the timer and only then calls run(); the timer's callback calls
 * timeoutHandler() unless the command has ended by then. _timer holds the pending timer's id, with
 * 0 for none.
 */
#include "core/AbstractPreloadContextCommand.h"

#include <string>

namespace vorn::core {

AbstractPreloadContextCommand::AbstractPreloadContextCommand(std::shared_ptr<PreloadContext> context,
                                                             std::int64_t timeoutMs, bool autoStartTimeout)
    : _context(std::move(context)), _timeout(timeoutMs), _autoStartTimeout(autoStartTimeout) {}

AbstractPreloadContextCommand::~AbstractPreloadContextCommand() { stopTimeout(); }

void AbstractPreloadContextCommand::execute() {
  markRunning();
  if (_autoStartTimeout) startTimeout();
  run();
}

std::shared_ptr<PreloadContext> AbstractPreloadContextCommand::contextOf(const std::any& result) {
  if (auto* p = std::any_cast<std::shared_ptr<PreloadContext>>(&result)) return *p;
  return nullptr;
}

void AbstractPreloadContextCommand::startTimeout() {
  stopTimeout();
  if (_timeout <= 0) return;
  // The callback holds a weak reference, so a pending time-out does not keep the command alive.
  std::weak_ptr<platform::AsyncCommand> weak = weak_from_this();
  _timer = platform::Loop::current().scheduleTimer(_timeout, [weak] {
    auto self = std::static_pointer_cast<AbstractPreloadContextCommand>(weak.lock());
    if (!self) return;
    // This timer has fired; clearing its id first keeps a later stopTimeout() from cancelling it.
    self->_timer = 0;
    if (!self->ended()) self->timeoutHandler();
  });
}

void AbstractPreloadContextCommand::stopTimeout() {
  if (_timer == 0) return;
  if (auto* loop = platform::Loop::currentOrNull()) loop->cancelTimer(_timer);
  _timer = 0;
}

void AbstractPreloadContextCommand::timeoutHandler() {
  notifyFail("the command timed out after " + std::to_string(_timeout) + " ms");
}

}  // namespace vorn::core
