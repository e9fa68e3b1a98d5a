/*
 * Traces an action's name and passes it to the service as the single argument of one call.
 */
#include "bridges/orvs/ORVSMobileAppTracker.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

void ORVSMobileAppTracker::trackAction(const std::string& eventName) {
  ORVService::trace(" ORVSMobileAppTracker.trackAction() ", {eventName});
  ORVService::call("ORVS_MATEvent", {eventName});
}

}  // namespace vorn::bridges::orvs
