/*
 * Runs the loop against real time and real threads: timer order, frame events, background jobs,
 * posts from another thread, uncaught errors and the return of run() when idle. Each test queues
 * its work first and then blocks in run() on the test thread, so callbacks record into locals that
 * the expectations read afterwards. All but the last test also arm a reaper timer; reaped staying
 * false shows that the test stopped by its own path.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/UvLoop.h"
#include "platform/loop/Timer.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using vorn::platform::desktop::UvLoop;

namespace {
// Every real-loop test ends by itself or by this reaper, never by hanging.
void armReaper(UvLoop& loop, bool& reaped, int ms = 5000) {
  // The callback holds references to the caller's loop and flag, so both must outlive run().
  loop.scheduleTimer(ms, [&] {
    reaped = true;
    loop.stop();
  });
}
}  // namespace

TEST(UvLoop, TimersRunInOrderAndTheClockMoves) {
  UvLoop loop;
  bool reaped = false;
  std::vector<int> order;
  auto t0 = loop.now();
  // Queued as 30, 10, 20 so that insertion order cannot pass for due order.
  loop.scheduleTimer(30, [&] { order.push_back(30); });
  loop.scheduleTimer(10, [&] { order.push_back(10); });
  loop.scheduleTimer(20, [&] {
    order.push_back(20);
  });
  loop.scheduleTimer(40, [&] { loop.stop(); });
  armReaper(loop, reaped);
  loop.run();
  EXPECT_FALSE(reaped);
  EXPECT_EQ(order, (std::vector<int>{10, 20, 30}));
  EXPECT_GE(loop.now() - t0, 40);
  EXPECT_GT(loop.calendarTime(), 1700000000000);
}

TEST(UvLoop, RepeatingTimerAndFrames) {
  UvLoop loop;
  bool reaped = false;
  Timer t(5, 4);
  int ticks = 0;
  int frames = 0;
  t.addEventListener(TimerEvent::TIMER, [&](Event&) { ++ticks; });
  t.addEventListener(TimerEvent::TIMER_COMPLETE, [&](Event&) { loop.stop(); });
  loop.frames().addEventListener(Event::ENTER_FRAME, [&](Event&) { ++frames; });
  loop.setFrameRate(200);
  loop.setFramesEnabled(true);
  t.start();
  armReaper(loop, reaped);
  loop.run();
  EXPECT_FALSE(reaped);
  EXPECT_EQ(ticks, 4);
  // Only one frame is demanded: at 200 a second one is due about every 5 ms, but the exact count
  // depends on the machine.
  EXPECT_GE(frames, 1);
}

TEST(UvLoop, BackgroundWorkReportsOnTheLoopThread) {
  UvLoop loop;
  bool reaped = false;
  auto loopThread = std::this_thread::get_id();
  std::thread::id workThread, doneThread;
  std::string error;
  loop.runInBackground([&] { workThread = std::this_thread::get_id(); }, [&](std::exception_ptr e) {
    doneThread = std::this_thread::get_id();
    // Started from the first job's completion, so stop() is reached only after both jobs. The
    // exception thrown here arrives as e2 in this job's own completion callback.
    loop.runInBackground([] { throw std::runtime_error("disk gone"); }, [&](std::exception_ptr e2) {
      error = Loop::describe(e2);
      loop.stop();
    });
  });
  armReaper(loop, reaped);
  loop.run();
  EXPECT_FALSE(reaped);
  EXPECT_NE(workThread, loopThread);
  EXPECT_EQ(doneThread, loopThread);
  EXPECT_EQ(error, "disk gone");
}

TEST(UvLoop, PostFromAnotherThreadRuns) {
  UvLoop loop;
  bool reaped = false;
  std::atomic<bool> ran{false};
  loop.setKeepAlive(true);
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop.post([&] {
      ran = true;
      loop.stop();
    });
  });
  armReaper(loop, reaped);
  loop.run();
  // Must come before the locals go out of scope: destroying a joinable std::thread terminates the
  // process.
  other.join();
  EXPECT_FALSE(reaped);
  EXPECT_TRUE(ran);
}

TEST(UvLoop, UncaughtErrorsReachTheHookAndTheLoopKeepsRunning) {
  UvLoop loop;
  bool reaped = false;
  std::vector<std::string> seen;
  loop.setUncaughtErrorHook([&](std::exception_ptr e) { seen.push_back(Loop::describe(e)); });
  loop.scheduleTimer(1, [] { throw std::runtime_error("first"); });
  loop.post([] { throw std::runtime_error("second"); });
  loop.scheduleTimer(10, [&] { loop.stop(); });
  armReaper(loop, reaped);
  loop.run();
  EXPECT_FALSE(reaped);
  // The posted callback runs before the 1 ms timer although it was queued after it.
  EXPECT_EQ(seen, (std::vector<std::string>{"second", "first"}));
}

TEST(UvLoop, RunReturnsWhenNothingIsPending) {
  UvLoop loop;
  int n = 0;
  loop.scheduleTimer(5, [&] { ++n; });
  loop.run();  // no stop(): returns because nothing else keeps it alive
  EXPECT_EQ(n, 1);
}
