#include "platform/loop/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vorn::platform {

namespace {

// Threads kept for the parts of every call: a warm start splits half a
// dozen steps into parts, and making a thread costs 50 to 150 µs here, which
// was most of what a short step's parts saved. A call's parts go to whichever
// helper is free; the caller takes every part no helper has begun, so a call
// never waits for a helper to become free (nor does a part that splits its
// own work, or a thread of the worker pool).
class Helpers {
 public:
  // Never destroyed: idle helpers wait in it until the process ends.
  static Helpers& get() {
    static Helpers* helpers = new Helpers;
    return *helpers;
  }

  void run(std::size_t n, const std::function<void(std::size_t)>& part) {
    auto job = std::make_shared<Job>(n, part);
    offer(job);
    part(0);
    takeParts(*job);
    std::unique_lock<std::mutex> lock(job->m);
    job->ended.wait(lock, [&] { return job->done == job->n - 1; });
  }

 private:
  struct Job {
    Job(std::size_t parts, const std::function<void(std::size_t)>& p) : n(parts), part(&p) {}
    const std::size_t n;
    const std::function<void(std::size_t)>* part;
    std::atomic<std::size_t> next{1};
    std::mutex m;
    std::condition_variable ended;
    std::size_t done = 0;  // parts after the first that have ended
  };

  // Runs parts of the job until none is left to begin.
  static void takeParts(Job& job) {
    for (std::size_t i; (i = job.next.fetch_add(1)) < job.n;) {
      (*job.part)(i);
      std::lock_guard<std::mutex> lock(job.m);
      if (++job.done == job.n - 1) job.ended.notify_all();
    }
  }

  void offer(const std::shared_ptr<Job>& job) {
    const std::size_t wanted = job->n - 1;
    std::size_t idle = 0;
    {
      std::lock_guard<std::mutex> lock(m_);
      queue_.push_back(job);
      idle = idle_;
      // Enough helpers for every part of the call, up to the machine's
      // cores; a thread that cannot be made leaves its parts to the caller.
      const std::size_t cap = std::max(1u, std::thread::hardware_concurrency());
      while (threads_ < cap && threads_ - busy() < wanted) {
        try {
          std::thread([this] { serve(); }).detach();
          ++threads_;
          ++starting_;
        } catch (const std::system_error&) {
          break;
        }
      }
    }
    if (idle > 0) wanted >= idle ? work_.notify_all() : work_.notify_one();
  }

  std::size_t busy() const { return threads_ - idle_ - starting_; }

  void serve() {
    std::unique_lock<std::mutex> lock(m_);
    --starting_;
    for (;;) {
      ++idle_;
      work_.wait(lock, [&] { return !queue_.empty(); });
      --idle_;
      auto job = queue_.front();
      // A job all of whose parts have begun leaves the queue.
      if (job->next.load() >= job->n) {
        queue_.pop_front();
        continue;
      }
      lock.unlock();
      takeParts(*job);
      lock.lock();
      if (!queue_.empty() && queue_.front() == job) queue_.pop_front();
    }
  }

  std::mutex m_;
  std::condition_variable work_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::size_t threads_ = 0, idle_ = 0, starting_ = 0;
};

}  // namespace

void runInParallel(std::size_t n, const std::function<void(std::size_t)>& work) {
  if (n == 0) return;
  std::vector<std::exception_ptr> errors(n);
  const std::function<void(std::size_t)> part = [&](std::size_t i) {
    try {
      work(i);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  if (n == 1)
    part(0);
  else
    Helpers::get().run(n, part);
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

std::size_t partsFor(std::size_t bytes, std::size_t perPart, std::size_t maxParts) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = perPart ? bytes / perPart : 1;
  return std::max<std::size_t>(1, std::min({wanted, maxParts, cores}));
}

}  // namespace vorn::platform
