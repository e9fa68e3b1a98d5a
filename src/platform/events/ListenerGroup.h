#pragma once
// Any number of listener registrations owned as one: an object keeps one
// group per lifetime it cares about (its own, one stage of its work) and
// drops them together with reset() or by dying, instead of a row of handles
// reset one by one. Registrations on a dispatcher that died first are simply
// gone; resetting the group then is harmless.

#include <string>
#include <utility>
#include <vector>

#include "platform/events/EventDispatcher.h"

namespace vorn::platform {

class ListenerGroup {
 public:
  ListenerGroup() = default;
  ListenerGroup(ListenerGroup&&) noexcept = default;
  ListenerGroup& operator=(ListenerGroup&&) noexcept = default;
  ListenerGroup(const ListenerGroup&) = delete;
  ListenerGroup& operator=(const ListenerGroup&) = delete;

  // Listens on dispatcher; the handler receives the event as E.
  template <class E = Event, class F>
  void listen(EventDispatcher& dispatcher, const std::string& type, F&& handler, bool useCapture = false,
              int priority = 0) {
    handles_.push_back(dispatcher.listen<E>(type, std::forward<F>(handler), useCapture, priority));
  }
  void add(ListenerHandle handle) { handles_.push_back(std::move(handle)); }

  // Removes every registration of the group.
  void reset() { handles_.clear(); }
  bool empty() const { return handles_.empty(); }

 private:
  std::vector<ListenerHandle> handles_;
};

}  // namespace vorn::platform
