#pragma once
// An ordered listener list that stays consistent while it is being
// dispatched: listeners run in the order they were added, a listener added
// during a dispatch first runs at the next one, a listener removed during a
// dispatch is not called afterwards if it has not run yet, and a `once`
// listener runs exactly once (it is taken out after its call, so adding it
// again from inside that call changes nothing). A listener is at most once
// in a signal; adding it again changes nothing.
//
// The typed signals (ORVSSignal0, ORVSSignal1) give the listener its
// argument; this base only knows listeners by identity. Single-threaded, like
// everything on the event thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bridges/orvs/signals/ListenerNode.h"

namespace vorn::bridges::orvs {

class SignalBase {
 public:
  SignalBase() = default;
  ~SignalBase();
  SignalBase(const SignalBase&) = delete;
  SignalBase& operator=(const SignalBase&) = delete;

  void removeAll();
  // Listeners in the active list and waiting to join it.
  std::size_t numListeners() const { return nodes_.size(); }
  bool dispatching() const { return dispatching_ > 0; }

 protected:
  void addListener(std::shared_ptr<const void> listener, bool once);
  void removeListener(const void* listener);
  bool hasListener(const void* listener) const { return nodes_.count(listener) != 0; }
  // Walks the active list and hands every listener still in it to call.
  void dispatchWith(const std::function<void(const void* listener)>& call);

 private:
  void unlink(ListenerNode* node, ListenerNode*& head, ListenerNode*& tail);
  bool inWaitingList(const ListenerNode* node) const;
  void forget(const void* listener);
  void endDispatch();

  ListenerNode* head_ = nullptr;
  ListenerNode* tail_ = nullptr;
  ListenerNode* toAddHead_ = nullptr;
  ListenerNode* toAddTail_ = nullptr;
  std::unordered_map<const void*, std::unique_ptr<ListenerNode>> nodes_;
  // A depth rather than a flag: a listener may dispatch the same signal
  // again, and the waiting list joins only when the outermost walk ends.
  int dispatching_ = 0;
  // Nodes taken out during a dispatch stay alive until it ends, so the walk
  // can still step from them.
  std::vector<std::unique_ptr<ListenerNode>> retired_;
};

}  // namespace vorn::bridges::orvs
