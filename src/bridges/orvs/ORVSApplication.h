#pragma once
// What the service knows of this application, as a decoded JSON object.

#include <optional>

#include <nlohmann/json.hpp>

namespace vorn::bridges::orvs {

class ORVSApplication {
 public:
  ORVSApplication() = delete;
  // None without an answer; an answer that is not JSON throws
  // platform::JsonError to the caller.
  static std::optional<nlohmann::json> getApplication();
};

}  // namespace vorn::bridges::orvs
