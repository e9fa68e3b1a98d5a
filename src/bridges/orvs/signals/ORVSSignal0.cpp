/*
 * Supplies the walk in SignalBase with a call that passes no argument.
 */
#include "bridges/orvs/signals/ORVSSignal0.h"

namespace vorn::bridges::orvs {

void ORVSSignal0::dispatch() {
  // The cast holds because add() and addOnce() accept only this class's Listener type.
  dispatchWith([](const void* l) { (*static_cast<const Callback*>(l))(); });
}

}  // namespace vorn::bridges::orvs
