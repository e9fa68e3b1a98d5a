/*
 * Checks how a single asynchronous command reports its end and how a sequence moves from child to
 * child on those reports. ScriptedCommand stands in for real work: it reports inside execute() or
 * waits until the test calls finish() or fail(). Reports reach their handlers before the reporting
 * call returns, so the tests can check the effect on the next line without an event loop. Handlers
 * are attached before execute(), since a command may end within that call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/commands/SequenceCommand.h"
#include "support/TestSupport.h"

using namespace vorn::platform;

namespace {

// A command whose outcome the test decides: at once inside execute(), or
// later through finish()/fail().
class ScriptedCommand : public AsyncCommand {
 public:
  enum class Mode { SyncComplete, SyncFail, Async };
  // The log is optional and not owned, so it must outlive the command. Commands that share one log
  // record their common order of execution.
  ScriptedCommand(std::string name, Mode mode, std::vector<std::string>* log = nullptr)
      : name_(std::move(name)), mode_(mode), log_(log) {}
  // The count and the log entry come before the report, because a report runs handlers before it
  // returns and they may already look at either. In Async mode nothing is reported here and the
  // command stays running.
  void execute() override {
    markRunning();
    ++executions;
    if (log_) log_->push_back("exec " + name_);
    if (mode_ == Mode::SyncComplete) notifyComplete(name_);
    if (mode_ == Mode::SyncFail) notifyFail("failed " + name_);
  }
  void finish() { notifyComplete(name_); }
  void fail() { notifyFail("failed " + name_); }
  // Goes around the rule of one report per command, for tests in which an ended command has to
  // speak again.
  void again() { reportCompleteAgain(); }
  int executions = 0;

 private:
  std::string name_;
  Mode mode_;
  std::vector<std::string>* log_;
};

using Mode = ScriptedCommand::Mode;

}  // namespace

TEST(AsyncCommand, ReportsOnceAndRefusesASecondReport) {
  vorn::test::ConsoleCapture console;
  ScriptedCommand c("c", Mode::Async);
  int completes = 0, fails = 0;
  c.onComplete([&](CommandEvent& e) {
    ++completes;
    // A fatal assertion in a handler leaves only the handler, but it keeps the next line from
    // reading through a null result.
    ASSERT_TRUE(e.resultAs<std::string>());
    EXPECT_EQ(*e.resultAs<std::string>(), "c");
  });
  c.onFail([&](CommandEvent&) { ++fails; });
  c.execute();
  EXPECT_EQ(c.state(), AsyncCommand::State::Running);
  c.finish();
  // Both late reports are refused, the repeated success as well as the contradicting failure: the
  // counts and the state stay as the first report left them.
  c.finish();
  c.fail();
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(fails, 0);
  EXPECT_EQ(c.state(), AsyncCommand::State::Completed);
  EXPECT_TRUE(console.contains("second report was ignored"));
  c.again();  // the explicit second report does go out
  EXPECT_EQ(completes, 2);
}

// The first finish() moves the log from one entry to three: b completes inside its own execute(),
// so c is started within the same call. The sequence ends only with c and passes on the result of
// that last child.
TEST(SequenceCommand, RunsChildrenInOrderEachAfterThePrevious) {
  std::vector<std::string> log;
  auto a = std::make_shared<ScriptedCommand>("a", Mode::Async, &log);
  auto b = std::make_shared<ScriptedCommand>("b", Mode::SyncComplete, &log);
  auto c = std::make_shared<ScriptedCommand>("c", Mode::Async, &log);
  auto seq = std::make_shared<SequenceCommand>(std::vector<std::shared_ptr<AsyncCommand>>{a, b, c});
  bool done = false;
  seq->onComplete([&](CommandEvent& e) {
    done = true;
    ASSERT_TRUE(e.resultAs<std::string>());
    EXPECT_EQ(*e.resultAs<std::string>(), "c");
  });
  seq->execute();
  EXPECT_EQ(log, (std::vector<std::string>{"exec a"}));
  a->finish();
  EXPECT_EQ(log, (std::vector<std::string>{"exec a", "exec b", "exec c"}));
  EXPECT_FALSE(done);
  c->finish();
  EXPECT_TRUE(done);
}

TEST(SequenceCommand, FailureOfAChildFailsTheSequence) {
  struct Case {
    const char* name;
    bool syncFail;
  };
  // The commands are built anew for each case, since a command that has reported once refuses
  // another ordinary report.
  for (Case cs : {Case{"asynchronous failure", false}, Case{"failure inside execute", true}}) {
    SCOPED_TRACE(cs.name);
    std::vector<std::string> log;
    auto a = std::make_shared<ScriptedCommand>("a", Mode::SyncComplete, &log);
    auto b = std::make_shared<ScriptedCommand>("b", cs.syncFail ? Mode::SyncFail : Mode::Async, &log);
    auto c = std::make_shared<ScriptedCommand>("c", Mode::SyncComplete, &log);
    auto seq = std::make_shared<SequenceCommand>(std::vector<std::shared_ptr<AsyncCommand>>{a, b, c});
    std::string reason;
    int completes = 0;
    seq->onFail([&](CommandEvent& e) { reason = e.reason; });
    seq->onComplete([&](CommandEvent&) { ++completes; });
    seq->execute();
    // In the asynchronous case b is still running and has to be failed from outside. In the other
    // case the sequence has already failed by the time execute() returns.
    if (!cs.syncFail) b->fail();
    // The child's reason arrives unchanged as the reason of the sequence, and c is never started.
    EXPECT_EQ(reason, "failed b");
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(c->executions, 0);
    EXPECT_EQ(seq->state(), AsyncCommand::State::Failed);
  }
}

TEST(SequenceCommand, HundredThousandInstantChildrenRunWithoutRecursion) {
  // Each child completes inside execute(); a recursive sequence would need a
  // stack frame chain 100,000 deep and crash (and fail under ASan).
  auto seq = std::make_shared<SequenceCommand>();
  // Keeps the concrete type, so that the execution counts can be read after the run.
  std::vector<std::shared_ptr<ScriptedCommand>> kids;
  for (int i = 0; i < 100000; ++i) {
    kids.push_back(std::make_shared<ScriptedCommand>("k", Mode::SyncComplete));
    seq->add(kids.back());
  }
  bool done = false;
  seq->onComplete([&](CommandEvent&) { done = true; });
  seq->execute();
  EXPECT_TRUE(done);
  // ASSERT stops at the first wrong child, where EXPECT could print up to 100,000 failures.
  for (auto& k : kids) ASSERT_EQ(k->executions, 1);
}

TEST(SequenceCommand, EmptySequenceCompletesAtOnce) {
  auto seq = std::make_shared<SequenceCommand>();
  bool done = false;
  // With no child to wait for, the report comes inside execute(), so a handler attached afterwards
  // would miss it.
  seq->onComplete([&](CommandEvent&) { done = true; });
  seq->execute();
  EXPECT_TRUE(done);
}

TEST(SequenceCommand, StrayReportsDoNotMoveTheSequence) {
  vorn::test::ConsoleCapture console;
  auto a = std::make_shared<ScriptedCommand>("a", Mode::Async);
  auto b = std::make_shared<ScriptedCommand>("b", Mode::Async);
  auto c = std::make_shared<ScriptedCommand>("c", Mode::Async);
  auto seq = std::make_shared<SequenceCommand>(std::vector<std::shared_ptr<AsyncCommand>>{a, b, c});
  seq->execute();
  a->finish();
  // a reports again and c (not yet started) reports: neither is the command
  // the sequence waits for, so b stays current.
  a->again();
  c->again();
  EXPECT_EQ(seq->current(), b);
  // Had the repeated report from a been counted as the end of b, c would have been executed by
  // now.
  EXPECT_EQ(c->executions, 0);
}

TEST(SequenceCommand, CommandThatEndedBeforeItsTurnMovesOnByReportingAgain) {
  // A child stopped (and so ended) before the sequence reaches it is still
  // executed in its turn; the sequence moves on when it reports again.
  auto a = std::make_shared<ScriptedCommand>("a", Mode::Async);
  auto b = std::make_shared<ScriptedCommand>("b", Mode::Async);
  auto seq = std::make_shared<SequenceCommand>(std::vector<std::shared_ptr<AsyncCommand>>{a, b});
  bool done = false;
  seq->onComplete([&](CommandEvent&) { done = true; });
  seq->execute();
  b->finish();  // ends early, nobody listens yet
  a->finish();
  // The early end did not make the sequence skip b. Its execute() reports nothing in Async mode,
  // so the sequence keeps waiting until again() is called.
  EXPECT_EQ(b->executions, 1);
  EXPECT_FALSE(done);
  b->again();
  EXPECT_TRUE(done);
}

TEST(SequenceCommand, OwnerMayDropTheSequenceInItsCompletionHandler) {
  auto a = std::make_shared<ScriptedCommand>("a", Mode::Async);
  auto seq = std::make_shared<SequenceCommand>(std::vector<std::shared_ptr<AsyncCommand>>{a});
  // Watches the sequence without keeping it alive.
  std::weak_ptr<SequenceCommand> weak = seq;
  // Drops the test's only owning pointer while the sequence is still reporting, so the sequence
  // must stay valid until that report has unwound. The capture is by reference; a copied pointer
  // would make the sequence own itself through its handler, and it would never expire.
  seq->onComplete([&](CommandEvent&) { seq.reset(); });
  seq->execute();
  a->finish();
  EXPECT_TRUE(weak.expired());
}
