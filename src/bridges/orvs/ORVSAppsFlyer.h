#pragma once
// Events for AppsFlyer, through the service.

#include <string>

namespace vorn::bridges::orvs {

class ORVSAppsFlyer {
 public:
  ORVSAppsFlyer() = delete;
  static void notifyEvent(const std::string& eventName, const std::string& eventValue);
};

}  // namespace vorn::bridges::orvs
