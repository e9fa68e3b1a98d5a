#pragma once
// Actions for MobileAppTracking, through the service.

#include <string>

namespace vorn::bridges::orvs {

class ORVSMobileAppTracker {
 public:
  ORVSMobileAppTracker() = delete;
  static void trackAction(const std::string& eventName);
};

}  // namespace vorn::bridges::orvs
