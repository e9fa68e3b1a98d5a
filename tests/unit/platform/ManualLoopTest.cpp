/*
 * Drives a hand-advanced loop through timers, repeating timers, frames, posted and background
 * work, and checks what runs, in which order and at which clock reading. Time passes only through
 * the calls to advance, so a test can stop one unit before a due time and then step onto it.
 * Callbacks append to a local log or counter, and the expectations read that after the loop has
 * been moved. The loop, the console and the list of uncaught errors come from the shared fixture.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/loop/Timer.h"
#include "support/TestSupport.h"

using namespace vorn::platform;

class ManualLoopTest : public vorn::test::LoopTest {};

TEST_F(ManualLoopTest, TimersFireInDueOrderWithTheClockAtTheirDueTime) {
  std::vector<std::string> log;
  loop.scheduleTimer(300, [&] { log.push_back("c@" + std::to_string(loop.now())); });
  loop.scheduleTimer(100, [&] { log.push_back("a@" + std::to_string(loop.now())); });
  // Due at the same time as the one before it: equal due times fire in the order they were
  // scheduled.
  loop.scheduleTimer(100, [&] { log.push_back("b@" + std::to_string(loop.now())); });
  loop.scheduleTimer(100, [&] {
    // scheduled while firing and already due within the advanced span
    loop.scheduleTimer(50, [&] { log.push_back("d@" + std::to_string(loop.now())); });
  });
  // One call covers the nested timer too: it is scheduled at 100 for 50 more, so it fires at 150,
  // while the one due at 300 stays pending.
  loop.advance(299);
  EXPECT_EQ(log, (std::vector<std::string>{"a@100", "b@100", "d@150"}));
  EXPECT_EQ(loop.now(), 299);
  loop.advance(1);
  EXPECT_EQ(log.back(), "c@300");
}

TEST_F(ManualLoopTest, CancelledTimerNeverFires) {
  int fired = 0;
  auto id = loop.scheduleTimer(10, [&] { ++fired; });
  loop.cancelTimer(id);
  loop.advance(100);
  EXPECT_EQ(fired, 0);
  // Cancelling must also take the entry out of the pending count, not merely silence its callback.
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(ManualLoopTest, CalendarClockFollowsTheRunningClock) {
  auto start = loop.calendarTime();
  loop.advance(60000);
  EXPECT_EQ(loop.calendarTime() - start, 60000);
}

TEST_F(ManualLoopTest, RepeatingTimerCountsAndCompletes) {
  Timer t(1000, 3);
  std::vector<std::string> log;
  t.addEventListener(TimerEvent::TIMER, [&](Event&) { log.push_back("t" + std::to_string(t.currentCount())); });
  t.addEventListener(TimerEvent::TIMER_COMPLETE, [&](Event&) { log.push_back("done"); });
  t.start();
  // Ticks fall at 1000 and 2000; the third, due at 3000, is one unit away and brings the
  // completion event with it.
  loop.advance(2999);
  EXPECT_EQ(log, (std::vector<std::string>{"t1", "t2"}));
  loop.advance(1);
  EXPECT_EQ(log, (std::vector<std::string>{"t1", "t2", "t3", "done"}));
  EXPECT_FALSE(t.running());
  loop.advance(10000);
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(ManualLoopTest, TimerStopResetAndRestartFromZero) {
  Timer t(60000, 1);
  int fired = 0;
  t.addEventListener(TimerEvent::TIMER, [&](Event&) { ++fired; });
  t.start();
  loop.advance(59999);
  // restart from zero, as an inactivity time-out does on every arrival
  t.stop();
  t.reset();
  t.start();
  // 119998 have passed since the first start, but only 59999 since the restart, so nothing may
  // fire yet.
  loop.advance(59999);
  EXPECT_EQ(fired, 0);
  loop.advance(1);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(t.currentCount(), 1);
  t.reset();
  EXPECT_EQ(t.currentCount(), 0);
}

TEST_F(ManualLoopTest, ChangingDelayRestartsTheInterval) {
  Timer t(100);
  int fired = 0;
  t.addEventListener(TimerEvent::TIMER, [&](Event&) { ++fired; });
  t.start();
  loop.advance(90);
  // At 90 the old interval had 10 left; the new delay counts from here, so the tick comes at 140,
  // not at 100.
  t.setDelay(50);
  loop.advance(49);
  EXPECT_EQ(fired, 0);
  loop.advance(1);
  EXPECT_EQ(fired, 1);
}

TEST_F(ManualLoopTest, TimerDestroyedByItsListenerStopsCleanly) {
  auto t = std::make_unique<Timer>(10, 1);
  int completes = 0;
  // Frees the timer while it is dispatching its own event. With a repeat count of 1 the completion
  // would follow this tick, so the dispatch must not go on to it.
  t->addEventListener(TimerEvent::TIMER, [&](Event&) { t.reset(); });
  t->addEventListener(TimerEvent::TIMER_COMPLETE, [&](Event&) { ++completes; });
  t->start();
  loop.advance(10);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(completes, 0);
}

TEST_F(ManualLoopTest, FramesSendEnterExitRenderInOrder) {
  std::vector<std::string> log;
  // Listeners are added in reverse, so the logged order can only come from the loop and not from
  // registration.
  for (const char* type : {Event::RENDER, Event::EXIT_FRAME, Event::ENTER_FRAME})
    loop.frames().addEventListener(type, [&log, type](Event&) { log.push_back(type); });
  loop.stepFrames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"enterFrame", "exitFrame", "render", "enterFrame", "exitFrame", "render"}));
  EXPECT_EQ(loop.frameCount(), 2u);
  EXPECT_EQ(loop.frameRate(), 60);
}

TEST_F(ManualLoopTest, ExceptionsInCallbacksReachTheHookAndTheLoopGoesOn) {
  int after = 0;
  loop.scheduleTimer(1, [] { throw std::runtime_error("boom in timer"); });
  loop.scheduleTimer(2, [&] { ++after; });
  loop.post([] { throw std::logic_error("boom in post"); });
  loop.frames().addEventListener(Event::ENTER_FRAME, [](Event&) { throw std::runtime_error("boom in frame"); });
  // The worker's exception is handed to the completion callback, which rethrows it so that it
  // reaches the hook.
  loop.runInBackground([] { throw std::runtime_error("boom in worker"); },
                       [](std::exception_ptr e) { std::rethrow_exception(e); });
  loop.advance(5);
  loop.stepFrame();
  EXPECT_EQ(after, 1);
  EXPECT_EQ(uncaught, (std::vector<std::string>{"boom in post", "boom in worker", "boom in timer", "boom in frame"}));
}

TEST_F(ManualLoopTest, HeldBackgroundWorkRunsOnRequest) {
  loop.setHoldBackgroundWork(true);
  int result = 0;
  bool done = false;
  // The flag turns true only if the completion runs and carries no exception.
  loop.runInBackground([&] { result = 42; }, [&](std::exception_ptr e) { done = !e; });
  loop.drain();
  EXPECT_FALSE(done);
  EXPECT_EQ(loop.runBackgroundWork(), 1u);
  EXPECT_TRUE(done);
  EXPECT_EQ(result, 42);
}

TEST_F(ManualLoopTest, DefaultHookWritesTheErrorToTheConsole) {
  loop.setUncaughtErrorHook(nullptr);
  loop.post([] { throw std::runtime_error("unhandled thing"); });
  loop.drain();
  EXPECT_TRUE(console.contains("Uncaught error: unhandled thing"));
}
