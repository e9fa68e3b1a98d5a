/*
 * Carries each debug-console line from the thread that writes it to the listeners on the loop. The
 * sink copies the text and posts it; the posted task hands it to State::deliver. Both hold State
 * weakly, so lines still queued when the feed is destroyed are dropped.
 */
#include "ConsoleFeed.h"

#include <map>

#include "platform/log/DebugConsole.h"
#include "platform/loop/Loop.h"

namespace vorn::launcher {

struct ConsoleFeed::State {
  platform::Loop* loop = nullptr;
  bool alive = true;  // read and written on the loop thread only
  std::uint64_t next = 1;
  std::map<std::uint64_t, Listener> listeners;

  void deliver(const std::string& line) {
    if (!alive) return;
    // A listener may remove itself or others while it runs.
    auto current = listeners;
    for (auto& [id, fn] : current) {
      if (!alive) return;
      // A listener erased earlier in this pass is skipped, and one added during it first hears the
      // next line.
      if (listeners.count(id)) fn(line);
    }
  }
};

ConsoleFeed::ConsoleFeed(platform::Loop& loop) : state_(std::make_shared<State>()) {
  state_->loop = &loop;
  std::weak_ptr<State> weak = state_;
  sink_ = platform::DebugConsole::addSink([weak](std::string_view line) {
    auto s = weak.lock();
    if (!s) return;
    s->loop->post([weak, text = std::string(line)] {
      if (auto s = weak.lock()) s->deliver(text);
    });
  });
}

ConsoleFeed::~ConsoleFeed() {
  platform::DebugConsole::removeSink(sink_);
  state_->alive = false;
}

std::uint64_t ConsoleFeed::add(Listener listener) {
  auto id = state_->next++;
  state_->listeners.emplace(id, std::move(listener));
  return id;
}

void ConsoleFeed::remove(std::uint64_t id) { state_->listeners.erase(id); }

}  // namespace vorn::launcher
