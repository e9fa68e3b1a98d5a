/*
 * Supplies the walk in SignalBase with a call that passes one JSON value.
 */
#include "bridges/orvs/signals/ORVSSignal1.h"

namespace vorn::bridges::orvs {

void ORVSSignal1::dispatch(const nlohmann::json& value) {
  // Capturing by reference is enough, since the walk finishes before dispatch() returns.
  dispatchWith([&value](const void* l) { (*static_cast<const Callback*>(l))(value); });
}

}  // namespace vorn::bridges::orvs
