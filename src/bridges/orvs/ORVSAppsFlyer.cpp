/*
 * Passes an event's name and value to the service as two strings, tracing them first; the call's
 * result is ignored.
 */
#include "bridges/orvs/ORVSAppsFlyer.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

void ORVSAppsFlyer::notifyEvent(const std::string& eventName, const std::string& eventValue) {
  ORVService::trace(" ORVSAppsFlyer.notifyEvent() ", {eventName, eventValue});
  ORVService::call("ORVS_sendAFEvent", {eventName, eventValue});
}

}  // namespace vorn::bridges::orvs
