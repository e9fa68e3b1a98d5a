#pragma once
// One entry of a signal's listener list. The list links nodes both ways so a
// listener can be taken out from anywhere in O(1), also while the list is
// being walked.

#include <memory>

namespace vorn::bridges::orvs {

struct ListenerNode {
  ListenerNode* previous = nullptr;
  ListenerNode* next = nullptr;
  // The callback; its address is the listener's identity within a signal.
  std::shared_ptr<const void> listener;
  // Taken out after its first call.
  bool once = false;
  // Taken out during a dispatch: the walk still follows its next link (it
  // kept the one it had) but no longer calls it.
  bool removed = false;
};

}  // namespace vorn::bridges::orvs
