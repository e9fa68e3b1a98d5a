#pragma once
// Runs its commands one after another: a command starts only after the one
// before it completed; a failure fails the sequence with the same reason.
// Commands that complete inside their own execute() are run by a loop, not
// by nested calls, so a sequence of any length runs in constant stack.
// Reports from a command that is not the one being waited for (a late second
// report, a command stopped before its turn) do not move the sequence.

#include <memory>
#include <vector>

#include "platform/commands/AsyncCommand.h"

namespace vorn::platform {

class SequenceCommand : public AsyncCommand {
 public:
  SequenceCommand() = default;
  explicit SequenceCommand(std::vector<std::shared_ptr<AsyncCommand>> commands);

  // Commands may be added until the sequence reaches its end.
  void add(std::shared_ptr<AsyncCommand> command);
  const std::vector<std::shared_ptr<AsyncCommand>>& commands() const { return commands_; }
  // The command being waited for, or null.
  std::shared_ptr<AsyncCommand> current() const;
  std::size_t currentIndex() const { return index_; }

  void execute() override;

 private:
  void runFrom();
  void childCompleted(AsyncCommand* child);
  void childFailed(AsyncCommand* child, const std::string& reason);

  std::vector<std::shared_ptr<AsyncCommand>> commands_;
  std::size_t index_ = 0;
  bool waiting_ = false;
  bool inLoop_ = false;
  bool advanced_ = false;
  ListenerHandle completeHandle_;
  ListenerHandle failHandle_;
};

}  // namespace vorn::platform
