#pragma once
// An asynchronous command: execute() starts it and it reports once, with
// "complete" (and an optional result) or "fail" (and a reason text).
//
// Commands are owned through shared_ptr; a report keeps the command alive
// until its listeners have run, so a listener may drop the last owner.
// A second report after the first is refused and logged, except through
// reportCompleteAgain(), for the one command whose behaviour is to announce
// its end again when stopped after it ended.

#include <any>
#include <functional>
#include <memory>
#include <string>

#include "platform/commands/CommandEvent.h"
#include "platform/events/EventDispatcher.h"

namespace vorn::platform {

class AsyncCommand : public EventDispatcher, public std::enable_shared_from_this<AsyncCommand> {
 public:
  enum class State { Created, Running, Completed, Failed };

  ~AsyncCommand() override = default;

  virtual void execute() = 0;

  State state() const { return state_; }
  bool ended() const { return state_ == State::Completed || state_ == State::Failed; }
  const std::any& result() const { return result_; }
  // The result as T, or null when there is none or it is of another type.
  template <class T>
  const T* resultAs() const {
    return std::any_cast<T>(&result_);
  }
  const std::string& failReason() const { return reason_; }

  ListenerId onComplete(std::function<void(CommandEvent&)> fn);
  ListenerId onFail(std::function<void(CommandEvent&)> fn);

 protected:
  AsyncCommand() = default;

  // Marks the command as started; subclasses call it from execute().
  void markRunning() { state_ = State::Running; }
  // Reports completion; false (and a log line) when it already reported.
  bool notifyComplete(std::any result = {});
  bool notifyFail(std::string reason);
  // Reports completion once more, whatever the state.
  void reportCompleteAgain();

 private:
  State state_ = State::Created;
  std::any result_;
  std::string reason_;
};

}  // namespace vorn::platform
