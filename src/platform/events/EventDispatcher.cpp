/*
 * Registers listeners and carries events to them along a chain of dispatchers. The state lives in
 * a shared table instead of the dispatcher: handles hold it weakly and a running dispatch holds it
 * strongly, so both cope with a dispatcher that dies first. dispatchEvent() picks the event or a
 * clone, dispatchChain() fixes the route and walks the phases, and runListeners() calls one
 * table's list. Changes to a list replace it, while the removed flag on the shared entries reaches
 * dispatches still walking the old one.
 */
#include "platform/events/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vorn::platform {

namespace detail {

struct ListenerEntry {
  ListenerId id;
  bool capture;
  int priority;
  Listener fn;
  bool removed = false;
};

using EntryList = std::vector<std::shared_ptr<ListenerEntry>>;

// Listener lists are copy-on-write: a dispatch keeps the list it started with
// alive and unchanged while listeners add or remove registrations.
struct ListenerTable {
  // Null once the dispatcher is destroyed, which makes runListeners() skip the table.
  EventDispatcher* owner = nullptr;
  std::unordered_map<std::string, std::shared_ptr<const EntryList>> byType;
  // Leads from an id to its type, so a removal copies one list instead of searching them all. It
  // must change together with byType, since active() answers from it alone.
  std::unordered_map<ListenerId, std::string> typeOf;

  bool remove(ListenerId id) {
    auto t = typeOf.find(id);
    if (t == typeOf.end()) return false;
    auto it = byType.find(t->second);
    if (it != byType.end()) {
      auto next = std::make_shared<EntryList>();
      next->reserve(it->second->size());
      for (const auto& e : *it->second) {
        // The flag is what a running dispatch sees, because its old list still holds this entry.
        if (e->id == id)
          e->removed = true;
        else
          next->push_back(e);
      }
      // No empty list stays behind: hasEventListener() takes the mere presence of the key as a
      // yes.
      if (next->empty())
        byType.erase(it);
      else
        it->second = std::move(next);
    }
    typeOf.erase(t);
    return true;
  }
};

}  // namespace detail

namespace {
// Starts at 1 because ListenerHandle uses 0 for no registration. The counter is shared by all
// dispatchers, so an id from one does not match a listener of another.
ListenerId g_nextListenerId = 1;
}

EventDispatcher::EventDispatcher() : table_(std::make_shared<detail::ListenerTable>()) {
  table_->owner = this;
}

EventDispatcher::~EventDispatcher() {
  // A dispatch in progress may still hold the table; it must see that the
  // dispatcher is gone and that none of its listeners may run any more.
  table_->owner = nullptr;
  for (auto& [type, list] : table_->byType)
    for (const auto& e : *list) e->removed = true;
  table_->byType.clear();
  table_->typeOf.clear();
}

ListenerId EventDispatcher::addEventListener(const std::string& type, Listener listener, bool useCapture,
                                             int priority) {
  auto entry = std::make_shared<detail::ListenerEntry>();
  entry->id = g_nextListenerId++;
  entry->capture = useCapture;
  entry->priority = priority;
  entry->fn = std::move(listener);

  auto& slot = table_->byType[type];
  auto next = slot ? std::make_shared<detail::EntryList>(*slot) : std::make_shared<detail::EntryList>();
  // Keep the list ordered by priority (descending), insertion order within.
  auto pos = std::upper_bound(next->begin(), next->end(), priority,
                              [](int p, const std::shared_ptr<detail::ListenerEntry>& e) { return p > e->priority; });
  // With priorities 5, 0, 0 in the list, a new 3 lands between the 5 and the first 0, and a new 0
  // goes to the end.
  next->insert(pos, entry);
  slot = std::move(next);
  table_->typeOf.emplace(entry->id, type);
  return entry->id;
}

bool EventDispatcher::removeEventListener(ListenerId id) { return table_->remove(id); }

void EventDispatcher::removeAllEventListeners() {
  for (auto& [type, list] : table_->byType)
    for (const auto& e : *list) e->removed = true;
  table_->byType.clear();
  table_->typeOf.clear();
}

bool EventDispatcher::hasEventListener(const std::string& type) const { return table_->byType.count(type) > 0; }

bool EventDispatcher::willTrigger(const std::string& type) const {
  for (const EventDispatcher* d = this; d; d = d->eventParent())
    if (d->hasEventListener(type)) return true;
  return false;
}

bool EventDispatcher::dispatchEvent(Event& event) {
  if (event.dispatched_) {
    // The copy leaves the first dispatch's target and phase intact, even when a listener sends on
    // the event it is just handling. The result then comes from the copy, not from the original's
    // flags.
    auto copy = event.clone();
    return dispatchChain(*copy);
  }
  return dispatchChain(event);
}

namespace {

// Calls the listeners of one dispatcher for one phase. Returns false when the
// dispatch must stop at once (immediate stop).
bool runListeners(const std::shared_ptr<detail::ListenerTable>& table, Event& event, bool capturePhase,
                  EventDispatcher*& currentTargetSlot) {
  EventDispatcher* owner = table->owner;
  if (!owner) return true;
  auto it = table->byType.find(event.type());
  if (it == table->byType.end()) return true;
  // Holding the list also keeps its entries alive, so a listener that removes itself does not
  // destroy the function that is running.
  std::shared_ptr<const detail::EntryList> snapshot = it->second;
  currentTargetSlot = owner;
  for (const auto& entry : *snapshot) {
    if (entry->removed || entry->capture != capturePhase) continue;
    entry->fn(event);
    if (event.isImmediatePropagationStopped()) return false;
  }
  return true;
}

}  // namespace

bool EventDispatcher::dispatchChain(Event& event) {
  event.dispatched_ = true;
  event.target_ = this;

  // The chain is fixed when the dispatch starts; tables keep removed
  // dispatchers from being touched.
  std::vector<std::shared_ptr<detail::ListenerTable>> ancestors;
  // Nearest parent first: bubbling walks this order and capturing walks it backwards. For a button
  // in a panel in a root, the calls go root, panel, button, panel, root.
  for (EventDispatcher* p = eventParent(); p; p = p->eventParent()) ancestors.push_back(p->table_);
  // A listener may destroy this dispatcher, so the steps below use this local pointer and no
  // members.
  auto self = table_;

  if (!ancestors.empty()) {
    event.phase_ = EventPhase::Capturing;
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
      if (!runListeners(*it, event, true, event.currentTarget_)) goto done;
      // Checked after the whole list has run: a plain stop lets the remaining listeners of the
      // same dispatcher finish, an immediate one does not.
      if (event.isPropagationStopped()) goto done;
    }
  }

  event.phase_ = EventPhase::AtTarget;
  // Passing false means that capture listeners registered on the target itself are not called.
  if (!runListeners(self, event, false, event.currentTarget_)) goto done;
  if (event.isPropagationStopped()) goto done;

  if (event.bubbles()) {
    event.phase_ = EventPhase::Bubbling;
    for (auto& table : ancestors) {
      if (!runListeners(table, event, false, event.currentTarget_)) goto done;
      if (event.isPropagationStopped()) goto done;
    }
  }

done:
  event.currentTarget_ = nullptr;
  event.phase_ = EventPhase::None;
  return !event.isDefaultPrevented();
}

ListenerHandle::ListenerHandle(const EventDispatcher& dispatcher, ListenerId id)
    : table_(dispatcher.table_), id_(id) {}

ListenerHandle::ListenerHandle(ListenerHandle&& other) noexcept
    : table_(std::move(other.table_)), id_(other.id_) {
  // The id is copied by the move, so it is cleared here to leave the source inactive.
  other.id_ = 0;
}

ListenerHandle& ListenerHandle::operator=(ListenerHandle&& other) noexcept {
  if (this != &other) {
    // The registration held so far is removed first; overwriting the id would leave that listener
    // registered with no owner.
    reset();
    table_ = std::move(other.table_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void ListenerHandle::reset() {
  // When the dispatcher is gone the lock usually fails; during a dispatch it may still succeed,
  // and remove() then finds no such id.
  if (id_ != 0)
    if (auto t = table_.lock()) t->remove(id_);
  table_.reset();
  id_ = 0;
}

ListenerId ListenerHandle::release() {
  ListenerId id = id_;
  table_.reset();
  id_ = 0;
  return id;
}

bool ListenerHandle::active() const {
  auto t = table_.lock();
  return t && id_ != 0 && t->typeOf.count(id_) > 0;
}

}  // namespace vorn::platform
