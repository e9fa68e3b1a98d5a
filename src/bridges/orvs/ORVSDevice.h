#pragma once
// What the service knows of the device, as a decoded JSON object.

#include <optional>

#include <nlohmann/json.hpp>

namespace vorn::bridges::orvs {

class ORVSDevice {
 public:
  ORVSDevice() = delete;
  // None without an answer; an answer that is not JSON throws
  // platform::JsonError to the caller.
  static std::optional<nlohmann::json> getDevice();
};

}  // namespace vorn::bridges::orvs
