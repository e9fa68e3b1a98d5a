#pragma once
// Events for Flurry analytics, through the service.

#include <string>

#include <nlohmann/json.hpp>

namespace vorn::bridges::orvs {

class ORVSFlurry {
 public:
  ORVSFlurry() = delete;
  static void logEvent(const std::string& eventName, const nlohmann::json& parameters, bool timed = false);
  static void endTimedEvent(const std::string& eventName, const nlohmann::json& parameters);
};

}  // namespace vorn::bridges::orvs
