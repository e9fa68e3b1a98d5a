#pragma once
// Analytics events, screens, social actions and timings, sent to Google
// Analytics by the service (its account is set in the service's native
// configuration).

#include <cstdint>
#include <string>

namespace vorn::bridges::orvs {

class ORVSGoogleAnalytics {
 public:
  ORVSGoogleAnalytics() = delete;
  static void createEvent(const std::string& category, const std::string& action, const std::string& label, int value);
  static void setNewScreenName(const std::string& screenName);
  static void createSocial(const std::string& network, const std::string& action, const std::string& target);
  // The native call takes no interval: only category, name and label cross.
  static void createTiming(const std::string& category, std::int64_t intervalMs, const std::string& name,
                           const std::string& label);
};

}  // namespace vorn::bridges::orvs
