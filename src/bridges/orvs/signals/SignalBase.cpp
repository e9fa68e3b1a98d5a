/*
 * Keeps listeners in a map that owns the nodes and in linked lists that give their order. While a
 * dispatch runs, additions go to a waiting list and removed nodes are parked in retired_. When the
 * outermost dispatch ends, the waiting list is joined to the active one and the parked nodes are
 * freed.
 */
#include "bridges/orvs/signals/SignalBase.h"

namespace vorn::bridges::orvs {

SignalBase::~SignalBase() = default;

void SignalBase::addListener(std::shared_ptr<const void> listener, bool once) {
  if (!listener) return;
  const void* key = listener.get();
  if (nodes_.count(key)) return;
  auto node = std::make_unique<ListenerNode>();
  node->listener = std::move(listener);
  node->once = once;
  ListenerNode* raw = node.get();
  nodes_.emplace(key, std::move(node));
  // References to the chosen members, so the assignments below update the signal's own head and
  // tail.
  ListenerNode*& head = dispatching() ? toAddHead_ : head_;
  ListenerNode*& tail = dispatching() ? toAddTail_ : tail_;
  raw->previous = tail;
  if (tail)
    tail->next = raw;
  else
    head = raw;
  tail = raw;
}

bool SignalBase::inWaitingList(const ListenerNode* node) const {
  for (const ListenerNode* n = toAddHead_; n; n = n->next)
    if (n == node) return true;
  return false;
}

void SignalBase::unlink(ListenerNode* node, ListenerNode*& head, ListenerNode*& tail) {
  if (node->previous)
    node->previous->next = node->next;
  else
    head = node->next;
  if (node->next)
    node->next->previous = node->previous;
  else
    tail = node->previous;
  // The node keeps its own links: a dispatch standing on it steps on from
  // its next one.
}

void SignalBase::forget(const void* listener) {
  auto it = nodes_.find(listener);
  if (it == nodes_.end()) return;
  // Must be set before the node is parked: a walk that still reaches it through an old link skips
  // it by this flag.
  it->second->removed = true;
  if (dispatching())
    retired_.push_back(std::move(it->second));
  nodes_.erase(it);
}

void SignalBase::removeListener(const void* listener) {
  auto it = nodes_.find(listener);
  if (it == nodes_.end()) return;
  ListenerNode* node = it->second.get();
  if (inWaitingList(node))
    unlink(node, toAddHead_, toAddTail_);
  else
    unlink(node, head_, tail_);
  forget(listener);
}

void SignalBase::removeAll() {
  // Keys are copied first because forget() erases from the map being iterated.
  std::vector<const void*> keys;
  keys.reserve(nodes_.size());
  for (const auto& [key, node] : nodes_) keys.push_back(key);
  head_ = tail_ = toAddHead_ = toAddTail_ = nullptr;
  for (const void* key : keys) forget(key);
}

void SignalBase::endDispatch() {
  // With a nested dispatch the depth drops from 2 to 1 here and nothing is merged or freed, as the
  // outer walk may still stand on a retired node.
  if (--dispatching_ > 0) return;
  // Active A, B and waiting C, D become A, B, C, D.
  if (toAddHead_) {
    toAddHead_->previous = tail_;
    if (tail_)
      tail_->next = toAddHead_;
    else
      head_ = toAddHead_;
    tail_ = toAddTail_;
    toAddHead_ = toAddTail_ = nullptr;
  }
  retired_.clear();
}

void SignalBase::dispatchWith(const std::function<void(const void* listener)>& call) {
  // A destructor does the closing step so that the depth is also restored when a callback throws.
  struct Guard {
    SignalBase& s;
    ~Guard() { s.endDispatch(); }
  };
  ++dispatching_;
  Guard guard{*this};
  for (ListenerNode* node = head_; node;) {
    if (!node->removed) {
      // The callback may remove its own listener and with it the last
      // reference to it: hold it for the call.
      std::shared_ptr<const void> keep = node->listener;
      call(keep.get());
      // A listener that removed and re-added itself during its call has a new node under the same
      // key; the removed check keeps that one.
      if (node->once && !node->removed) removeListener(keep.get());
    }
    node = node->next;
  }
}

}  // namespace vorn::bridges::orvs
