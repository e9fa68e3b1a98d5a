#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/loop/Parallel.h"

using vorn::platform::partsFor;
using vorn::platform::runInParallel;

// Every part runs once, the first on the calling thread; a part that throws
// stops none of the others, and the lowest part's exception is the one that
// comes back.
TEST(Parallel, EveryPartRunsOnceAndTheLowestFailureComesBack) {
  for (const std::size_t n : {0, 1, 2, 7}) {
    SCOPED_TRACE(n);
    std::vector<std::atomic<int>> runs(n);
    std::vector<std::thread::id> threads(n);
    runInParallel(n, [&](std::size_t i) {
      ++runs[i];
      threads[i] = std::this_thread::get_id();
    });
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    if (n > 0) {
      EXPECT_EQ(threads[0], std::this_thread::get_id());
    }
  }
  std::atomic<int> ran{0};
  try {
    runInParallel(5, [&](std::size_t i) {
      ++ran;
      if (i == 3 || i == 1) throw std::runtime_error("part " + std::to_string(i));
    });
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 1");
  }
  EXPECT_EQ(ran.load(), 5);
}

// The other parts run beside the first on threads kept for later calls:
// the first part sees the second begin while it is still running, and calls
// from several threads at once, and parts that split their own work again,
// all end with every part run once.
TEST(Parallel, PartsRunBesideTheCallerOnKeptThreadsAndCallsMayNest) {
  // Threads that ran a part for the first time: one made per call would
  // count once a call.
  static std::atomic<int> fresh{0};
  const int rounds = static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + 5;
  for (int round = 0; round < rounds; ++round) {
    std::atomic<bool> second{false};
    bool sawSecond = false;
    std::thread::id other;
    runInParallel(2, [&](std::size_t i) {
      thread_local bool seen = false;
      if (!seen) {
        seen = true;
        ++fresh;
      }
      if (i == 1) {
        other = std::this_thread::get_id();
        second = true;
        return;
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!second && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      sawSecond = second;
    });
    EXPECT_TRUE(sawSecond) << "round " << round;
    EXPECT_NE(other, std::this_thread::get_id());
  }
  EXPECT_LT(fresh.load(), rounds) << "a thread made for every call";

  std::atomic<int> runs{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&] {
      for (int k = 0; k < 20; ++k)
        runInParallel(6, [&](std::size_t) { runInParallel(3, [&](std::size_t) { ++runs; }); });
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(runs.load(), 4 * 20 * 6 * 3);
}

TEST(Parallel, PartsFollowTheWorkAndTheLimits) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(partsFor(0, 1024, 8), 1u);
  EXPECT_EQ(partsFor(1023, 1024, 8), 1u);
  EXPECT_EQ(partsFor(3 * 1024, 1024, 8), std::min<std::size_t>(3, cores));
  EXPECT_EQ(partsFor(100 * 1024, 1024, 8), std::min<std::size_t>(8, cores));
  EXPECT_EQ(partsFor(100 * 1024, 1024, 1), 1u);
}
