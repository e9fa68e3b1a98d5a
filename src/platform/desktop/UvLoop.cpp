#include "platform/desktop/UvLoop.h"

#include <malloc.h>
#include <uv.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace vorn::platform::desktop {

namespace {
std::uint64_t g_nextTimerId = 1;
}

struct UvLoop::Impl {
  UvLoop* owner = nullptr;
  uv_loop_t loop{};
  uv_async_t async{};
  uv_timer_t frameTimer{};
  uv_timer_t keepAliveTimer{};  // a long repeating timer that only keeps uv_run going
  bool stopRequested = false;
  std::uint64_t startNs = 0;
  bool framesEnabled = false;

  // uv fires timers by its millisecond-rounded clock, up to a millisecond
  // before our own reading says they are due; the running clock never reads
  // less than the due time of the timer being run.
  std::int64_t clockFloor = 0;

  struct TimerSlot {
    uv_timer_t handle;
    std::int64_t due;
    TimerId id;
    Callback cb;
    Impl* impl;
  };
  std::unordered_map<TimerId, TimerSlot*> timers;

  std::mutex postMutex;
  std::deque<Callback> posted;

  struct Work {
    uv_work_t req;
    std::function<void()> work;
    std::function<void(std::exception_ptr)> done;
    std::exception_ptr error;
    Impl* impl;
  };

  static void closeTimerSlot(TimerSlot* slot) {
    uv_close(reinterpret_cast<uv_handle_t*>(&slot->handle),
             [](uv_handle_t* h) { delete static_cast<TimerSlot*>(h->data); });
  }

  void drainPosted() {
    std::deque<Callback> batch;
    {
      std::lock_guard<std::mutex> lock(postMutex);
      batch.swap(posted);
    }
    for (auto& cb : batch) owner->invoke(cb);
  }

  void restartFrames() {
    if (!framesEnabled) {
      uv_timer_stop(&frameTimer);
      return;
    }
    auto interval = static_cast<std::uint64_t>(std::max(1.0, std::round(1000.0 / owner->frameRate())));
    uv_timer_start(
        &frameTimer, [](uv_timer_t* t) { static_cast<Impl*>(t->data)->owner->pumpFrame(); }, interval, interval);
  }
};

namespace {
// Large buffers (a map's text, a file on its way to the disk) come straight
// from the system and go back to it when freed. Left to itself, glibc raises
// that threshold to the size of the first large buffer freed, and every
// later one below it stays in the heap, with the process, after it is freed.
void keepLargeBuffersOutOfTheHeap() {
  static std::once_flag once;
  std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, 256 * 1024); });
}
}  // namespace

UvLoop::UvLoop() : impl_(std::make_unique<Impl>()) {
  keepLargeBuffersOutOfTheHeap();
  impl_->owner = this;
  uv_loop_init(&impl_->loop);
  impl_->startNs = uv_hrtime();
  uv_async_init(&impl_->loop, &impl_->async, [](uv_async_t* a) { static_cast<Impl*>(a->data)->drainPosted(); });
  impl_->async.data = impl_.get();
  uv_unref(reinterpret_cast<uv_handle_t*>(&impl_->async));
  uv_timer_init(&impl_->loop, &impl_->frameTimer);
  impl_->frameTimer.data = impl_.get();
  uv_unref(reinterpret_cast<uv_handle_t*>(&impl_->frameTimer));
  uv_timer_init(&impl_->loop, &impl_->keepAliveTimer);
}

UvLoop::~UvLoop() {
  for (auto& [id, slot] : impl_->timers) {
    uv_timer_stop(&slot->handle);
    Impl::closeTimerSlot(slot);
  }
  impl_->timers.clear();
  uv_close(reinterpret_cast<uv_handle_t*>(&impl_->async), nullptr);
  uv_close(reinterpret_cast<uv_handle_t*>(&impl_->frameTimer), nullptr);
  uv_close(reinterpret_cast<uv_handle_t*>(&impl_->keepAliveTimer), nullptr);
  // Let pending close callbacks and queued work finish before the loop goes.
  for (int i = 0; i < 10000 && uv_loop_close(&impl_->loop) == UV_EBUSY; ++i) uv_run(&impl_->loop, UV_RUN_NOWAIT);
}

std::int64_t UvLoop::now() const {
  auto real = static_cast<std::int64_t>((uv_hrtime() - impl_->startNs) / 1000000);
  return std::max(real, impl_->clockFloor);
}

std::int64_t UvLoop::calendarTime() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Loop::TimerId UvLoop::scheduleTimer(std::int64_t delayMs, Callback cb) {
  auto* slot = new Impl::TimerSlot{};
  slot->id = g_nextTimerId++;
  slot->cb = std::move(cb);
  slot->impl = impl_.get();
  slot->due = now() + std::max<std::int64_t>(0, delayMs);
  uv_timer_init(&impl_->loop, &slot->handle);
  slot->handle.data = slot;
  impl_->timers.emplace(slot->id, slot);
  // uv's clock is cached per loop turn; refresh it so the delay counts from now.
  uv_update_time(&impl_->loop);
  uv_timer_start(
      &slot->handle,
      [](uv_timer_t* t) {
        auto* s = static_cast<Impl::TimerSlot*>(t->data);
        Impl* impl = s->impl;
        impl->timers.erase(s->id);
        Callback cb = std::move(s->cb);
        impl->clockFloor = std::max(impl->clockFloor, s->due);
        Impl::closeTimerSlot(s);
        impl->owner->invoke(cb);
      },
      static_cast<std::uint64_t>(std::max<std::int64_t>(0, delayMs)), 0);
  return slot->id;
}

void UvLoop::cancelTimer(TimerId id) {
  auto it = impl_->timers.find(id);
  if (it == impl_->timers.end()) return;
  uv_timer_stop(&it->second->handle);
  it->second->cb = nullptr;
  Impl::closeTimerSlot(it->second);
  impl_->timers.erase(it);
}

void UvLoop::post(Callback cb) {
  {
    std::lock_guard<std::mutex> lock(impl_->postMutex);
    impl_->posted.push_back(std::move(cb));
  }
  // A posted callback must run even when nothing else keeps the loop alive;
  // a zero timer from the loop thread would, but post() may come from any
  // thread, so the async handle is referenced while work is queued.
  uv_async_send(&impl_->async);
}

void UvLoop::runInBackground(std::function<void()> work, std::function<void(std::exception_ptr)> done) {
  auto* w = new Impl::Work{};
  w->work = std::move(work);
  w->done = std::move(done);
  w->impl = impl_.get();
  w->req.data = w;
  uv_queue_work(
      &impl_->loop, &w->req,
      [](uv_work_t* req) {
        auto* w = static_cast<Impl::Work*>(req->data);
        try {
          w->work();
        } catch (...) {
          w->error = std::current_exception();
        }
      },
      [](uv_work_t* req, int) {
        std::unique_ptr<Impl::Work> w(static_cast<Impl::Work*>(req->data));
        if (w->done) w->impl->owner->invoke([&] { w->done(w->error); });
      });
}

void UvLoop::run() {
  impl_->drainPosted();
  for (;;) {
    int alive = uv_run(&impl_->loop, UV_RUN_DEFAULT);
    // uv_run returns early after uv_stop(); posts that raced the stop still run
    // on the next run().
    bool pending;
    {
      std::lock_guard<std::mutex> lock(impl_->postMutex);
      pending = !impl_->posted.empty();
    }
    if (pending && !impl_->stopRequested) {
      impl_->drainPosted();
      continue;
    }
    (void)alive;
    break;
  }
  impl_->stopRequested = false;
}

void UvLoop::stop() {
  impl_->stopRequested = true;
  uv_stop(&impl_->loop);
}

void UvLoop::setFrameRate(double fps) {
  Loop::setFrameRate(fps);
  impl_->restartFrames();
}

void UvLoop::setFramesEnabled(bool enabled) {
  impl_->framesEnabled = enabled;
  impl_->restartFrames();
}

void UvLoop::setKeepAlive(bool keepAlive) {
  if (keepAlive)
    uv_timer_start(&impl_->keepAliveTimer, [](uv_timer_t*) {}, 3600000, 3600000);
  else
    uv_timer_stop(&impl_->keepAliveTimer);
}

uv_loop_s* UvLoop::uv() { return &impl_->loop; }

}  // namespace vorn::platform::desktop
