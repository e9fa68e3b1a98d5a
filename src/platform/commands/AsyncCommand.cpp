/*
 * Turns the end of a command into an event. The first report fixes the state, stores the result or
 * reason and then dispatches to the listeners added through onComplete() or onFail(); a further
 * notify call returns false while the state is an ended one.
 */
#include "platform/commands/AsyncCommand.h"

#include "platform/log/DebugConsole.h"

namespace vorn::platform {

ListenerId AsyncCommand::onComplete(std::function<void(CommandEvent&)> fn) {
  return addTypedListener<CommandEvent>(CommandEvent::COMPLETE, std::move(fn));
}

ListenerId AsyncCommand::onFail(std::function<void(CommandEvent&)> fn) {
  return addTypedListener<CommandEvent>(CommandEvent::FAIL, std::move(fn));
}

bool AsyncCommand::notifyComplete(std::any result) {
  if (ended()) {
    DebugConsole::write("AsyncCommand: a second report was ignored");
    return false;
  }
  // Set before dispatching, so a listener that reports again from inside the event is refused.
  state_ = State::Completed;
  result_ = std::move(result);
  // Gives null, not an exception, when no shared_ptr owns the command.
  auto keep = weak_from_this().lock();
  dispatchEvent(CommandEvent(CommandEvent::COMPLETE, result_));
  return true;
}

bool AsyncCommand::notifyFail(std::string reason) {
  if (ended()) {
    DebugConsole::write("AsyncCommand: a second report was ignored");
    return false;
  }
  state_ = State::Failed;
  reason_ = std::move(reason);
  auto keep = weak_from_this().lock();
  dispatchEvent(CommandEvent(CommandEvent::FAIL, {}, reason_));
  return true;
}

void AsyncCommand::reportCompleteAgain() {
  // A failed command stays Failed yet still sends COMPLETE, with result_ as it stands.
  if (state_ != State::Failed) state_ = State::Completed;
  auto keep = weak_from_this().lock();
  dispatchEvent(CommandEvent(CommandEvent::COMPLETE, result_));
}

}  // namespace vorn::platform
