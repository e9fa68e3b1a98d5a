#pragma once
// EventDispatcher: listeners per event type, ordered by priority (higher
// first) and then by the order they were added.
//
// Dispatch works on a snapshot of the listener list, so a listener added while
// an event is being dispatched is first called by the next dispatch, while a
// listener removed during a dispatch is never called again, not even by the
// dispatch in progress. A dispatcher that has a parent chain (display objects)
// sends events through capture, target and bubble phases along it.
//
// Listeners are identified by the id that addEventListener returns; a
// ListenerHandle removes its listener when it is destroyed, which is how an
// object keeps callbacks from outliving it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/events/Event.h"

namespace vorn::platform {

using ListenerId = std::uint64_t;
using Listener = std::function<void(Event&)>;

namespace detail {
struct ListenerTable;
}

class ListenerHandle;

class EventDispatcher {
 public:
  EventDispatcher();
  virtual ~EventDispatcher();
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  ListenerId addEventListener(const std::string& type, Listener listener, bool useCapture = false,
                              int priority = 0);

  // A listener that receives the event as its derived type. Dispatching an
  // event of another type to it is a programming error and throws bad_cast.
  template <class E, class F>
  ListenerId addTypedListener(const std::string& type, F&& listener, bool useCapture = false,
                              int priority = 0) {
    return addEventListener(
        type, [fn = std::forward<F>(listener)](Event& e) { fn(dynamic_cast<E&>(e)); }, useCapture,
        priority);
  }

  // Same as addEventListener, but the returned handle owns the registration.
  // With E, the handler receives the event as that type (see addTypedListener).
  template <class E = Event, class F>
  [[nodiscard]] ListenerHandle listen(const std::string& type, F&& listener, bool useCapture = false,
                                      int priority = 0);

  // Returns false when the id was not (or no longer) registered here.
  bool removeEventListener(ListenerId id);
  void removeAllEventListeners();

  bool hasEventListener(const std::string& type) const;
  // True when this dispatcher or an ancestor would call a listener for type.
  bool willTrigger(const std::string& type) const;

  // Sends the event; returns false when a listener prevented its default
  // action. An event that was already dispatched is cloned first.
  bool dispatchEvent(Event& event);
  bool dispatchEvent(Event&& event) { return dispatchEvent(static_cast<Event&>(event)); }

  // The next dispatcher up the chain for capture and bubbling, if any.
  virtual EventDispatcher* eventParent() const { return nullptr; }

 private:
  friend class ListenerHandle;
  bool dispatchChain(Event& event);
  std::shared_ptr<detail::ListenerTable> table_;
};

// Owns one registration; removing it on destruction. Movable, not copyable.
class ListenerHandle {
 public:
  ListenerHandle() = default;
  ListenerHandle(const EventDispatcher& dispatcher, ListenerId id);
  ~ListenerHandle() { reset(); }
  ListenerHandle(ListenerHandle&& other) noexcept;
  ListenerHandle& operator=(ListenerHandle&& other) noexcept;
  ListenerHandle(const ListenerHandle&) = delete;
  ListenerHandle& operator=(const ListenerHandle&) = delete;

  void reset();
  // Gives up ownership: the listener stays registered.
  ListenerId release();
  ListenerId id() const { return id_; }
  bool active() const;

 private:
  std::weak_ptr<detail::ListenerTable> table_;
  ListenerId id_ = 0;
};

template <class E, class F>
ListenerHandle EventDispatcher::listen(const std::string& type, F&& listener, bool useCapture, int priority) {
  if constexpr (std::is_same_v<E, Event>)
    return ListenerHandle(*this, addEventListener(type, Listener(std::forward<F>(listener)), useCapture, priority));
  else
    return ListenerHandle(*this, addTypedListener<E>(type, std::forward<F>(listener), useCapture, priority));
}

}  // namespace vorn::platform
