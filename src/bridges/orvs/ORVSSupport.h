#pragma once
// A support mail through the service.

#include <string>

namespace vorn::bridges::orvs {

class ORVSSupport {
 public:
  ORVSSupport() = delete;
  static void send(const std::string& address, const std::string& subject, const std::string& body);
};

}  // namespace vorn::bridges::orvs
