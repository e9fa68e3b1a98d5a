#pragma once
// A signal dispatched without an argument. A listener is a shared callback:
// the same object added twice is one listener, and the object is what
// remove() takes.
//
//   auto closed = ORVSSignal0::listener([] { ... });
//   ORVService::harluneSupportViewDidClosed.add(closed);

#include <functional>
#include <memory>

#include "bridges/orvs/signals/SignalBase.h"

namespace vorn::bridges::orvs {

class ORVSSignal0 : public SignalBase {
 public:
  using Callback = std::function<void()>;
  using Listener = std::shared_ptr<const Callback>;

  static Listener listener(Callback fn) { return std::make_shared<const Callback>(std::move(fn)); }

  void add(const Listener& l) { addListener(l, false); }
  void addOnce(const Listener& l) { addListener(l, true); }
  void remove(const Listener& l) { removeListener(l.get()); }
  bool has(const Listener& l) const { return hasListener(l.get()); }
  void dispatch();
};

}  // namespace vorn::bridges::orvs
