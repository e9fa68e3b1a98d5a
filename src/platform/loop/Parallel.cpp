#include "platform/loop/Parallel.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace vorn::platform {

void runInParallel(std::size_t n, const std::function<void(std::size_t)>& work) {
  if (n == 0) return;
  std::vector<std::exception_ptr> errors(n);
  const auto part = [&](std::size_t i) {
    try {
      work(i);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(n - 1);
  std::size_t started = 1;
  for (; started < n; ++started) {
    try {
      threads.emplace_back(part, started);
    } catch (const std::system_error&) {
      break;  // no more threads: the rest run here
    }
  }
  part(0);
  for (std::size_t i = started; i < n; ++i) part(i);
  for (auto& t : threads) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

std::size_t partsFor(std::size_t bytes, std::size_t perPart, std::size_t maxParts) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = perPart ? bytes / perPart : 1;
  return std::max<std::size_t>(1, std::min({wanted, maxParts, cores}));
}

}  // namespace vorn::platform
