/*
 * Runs a list of commands in order and reports as one command. execute() rewinds to the first;
 * runFrom() listens to the current child and starts it. The child's report then either moves
 * index_ on and re-enters runFrom(), or fails the whole sequence.
 */
#include "platform/commands/SequenceCommand.h"

namespace vorn::platform {

SequenceCommand::SequenceCommand(std::vector<std::shared_ptr<AsyncCommand>> commands)
    : commands_(std::move(commands)) {}

void SequenceCommand::add(std::shared_ptr<AsyncCommand> command) { commands_.push_back(std::move(command)); }

std::shared_ptr<AsyncCommand> SequenceCommand::current() const {
  if (!waiting_ || index_ >= commands_.size()) return nullptr;
  return commands_[index_];
}

void SequenceCommand::execute() {
  if (state() == State::Running) return;
  markRunning();
  index_ = 0;
  runFrom();
}

void SequenceCommand::runFrom() {
  if (inLoop_) {
    // A child completed inside its own execute(): the loop below goes on.
    advanced_ = true;
    return;
  }
  auto keep = weak_from_this().lock();
  inLoop_ = true;
  while (state() == State::Running) {
    if (index_ >= commands_.size()) {
      // Cleared before reporting, so a listener that calls execute() again gets a fresh loop
      // instead of only setting advanced_.
      inLoop_ = false;
      // The sequence passes on the result of its last command, or an empty one when it has no
      // commands.
      std::any last = commands_.empty() ? std::any{} : commands_.back()->result();
      notifyComplete(std::move(last));
      return;
    }
    AsyncCommand* child = commands_[index_].get();
    auto self = this;
    completeHandle_ = child->listen(CommandEvent::COMPLETE, [self, child](Event&) { self->childCompleted(child); });
    failHandle_ = child->listen(CommandEvent::FAIL, [self, child](Event& e) {
      self->childFailed(child, static_cast<CommandEvent&>(e).reason);
    });
    waiting_ = true;
    // Must be cleared before each start. If the first child completes at once, index_ goes from 0
    // to 1 and the nested runFrom() only sets this flag, so the loop goes round for the second
    // child at the same stack depth.
    advanced_ = false;
    auto hold = commands_[index_];
    child->execute();
    if (!advanced_) break;  // asynchronous: the child reports later
  }
  inLoop_ = false;
}

void SequenceCommand::childCompleted(AsyncCommand* child) {
  if (!waiting_ || index_ >= commands_.size() || commands_[index_].get() != child) return;
  completeHandle_.reset();
  failHandle_.reset();
  waiting_ = false;
  ++index_;
  runFrom();
}

void SequenceCommand::childFailed(AsyncCommand* child, const std::string& reason) {
  if (!waiting_ || index_ >= commands_.size() || commands_[index_].get() != child) return;
  completeHandle_.reset();
  failHandle_.reset();
  waiting_ = false;
  notifyFail(reason);
}

}  // namespace vorn::platform
