/*
 * Sends analytics events to the service, with their parameters turned into JSON text for the call
 * while the trace gets them as JSON values.
 */
#include "bridges/orvs/ORVSFlurry.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

void ORVSFlurry::logEvent(const std::string& eventName, const nlohmann::json& parameters, bool timed) {
  ORVService::trace(" ORVSFlurry.logEvent() ", {eventName, parameters, timed});
  ORVService::call("ORVS_sendFlurryEvent", {eventName, ORVService::toJSONText(parameters), timed});
}

// Ending has a wire name of its own and carries no timed flag; the event is identified by its
// name.
void ORVSFlurry::endTimedEvent(const std::string& eventName, const nlohmann::json& parameters) {
  ORVService::trace(" ORVSFlurry.endTimedEvent() ", {eventName, parameters});
  ORVService::call("ORVS_sendFlurryEndEvent", {eventName, ORVService::toJSONText(parameters)});
}

}  // namespace vorn::bridges::orvs
