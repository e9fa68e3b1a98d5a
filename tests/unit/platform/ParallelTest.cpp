#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/loop/Parallel.h"

using vorn::platform::partsFor;
using vorn::platform::runInParallel;

// Every part runs once, the first on the calling thread, the others beside
// it; a part that throws stops none of the others, and the lowest part's
// exception is the one that comes back.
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
    if (n > 1) {
      EXPECT_NE(threads[1], std::this_thread::get_id());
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

TEST(Parallel, PartsFollowTheWorkAndTheLimits) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  EXPECT_EQ(partsFor(0, 1024, 8), 1u);
  EXPECT_EQ(partsFor(1023, 1024, 8), 1u);
  EXPECT_EQ(partsFor(3 * 1024, 1024, 8), std::min<std::size_t>(3, cores));
  EXPECT_EQ(partsFor(100 * 1024, 1024, 8), std::min<std::size_t>(8, cores));
  EXPECT_EQ(partsFor(100 * 1024, 1024, 1), 1u);
}
