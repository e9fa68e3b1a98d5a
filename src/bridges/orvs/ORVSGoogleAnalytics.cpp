/*
 * Forwards analytics records to the service, one wire call for each kind. Arguments are
 * positional, so their order here is part of the contract with the native side. Results are
 * ignored, and nothing is stored between calls.
 */
#include "bridges/orvs/ORVSGoogleAnalytics.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

void ORVSGoogleAnalytics::createEvent(const std::string& category, const std::string& action, const std::string& label,
                                      int value) {
  ORVService::trace(" ORVSGoogleAnalytics.createEvent() ", {category, action, label, value});
  ORVService::call("ORVS_sendGAEvent", {category, action, label, value});
}

void ORVSGoogleAnalytics::setNewScreenName(const std::string& screenName) {
  ORVService::trace(" ORVSGoogleAnalytics.setNewScreenName() ", {screenName});
  ORVService::call("ORVS_sendGAScreen", {screenName});
}

void ORVSGoogleAnalytics::createSocial(const std::string& network, const std::string& action, const std::string& target) {
  ORVService::trace(" ORVSGoogleAnalytics.createSocial() ", {network, action, target});
  ORVService::call("ORVS_sendGASocEvent", {network, action, target});
}

// The interval appears in the trace but not in the call, so name and label take the second and
// third places on the wire. Adding it to the call would shift both.
void ORVSGoogleAnalytics::createTiming(const std::string& category, std::int64_t intervalMs, const std::string& name,
                                       const std::string& label) {
  ORVService::trace(" ORVSGoogleAnalytics.createTiming() ", {category, intervalMs, name, label});
  ORVService::call("ORVS_sendGATimings", {category, name, label});
}

}  // namespace vorn::bridges::orvs
