#pragma once
// Records of the service's own log: a type, a code, the resource concerned
// and a description.

#include <string>

#include "bridges/orvs/utils/ORVSLogservResource.h"
#include "bridges/orvs/utils/ORVSLogservType.h"

namespace vorn::bridges::orvs {

class ORVSLogservice {
 public:
  ORVSLogservice() = delete;
  static void add(const ORVSLogservType& type, int code, const ORVSLogservResource& resource,
                  const std::string& description);
  // A note (type 2) about no resource.
  static void addNote(const std::string& note, int code);
  // An authorisation record (type 4) about no resource.
  static void addAuth(int code, const std::string& description);
};

}  // namespace vorn::bridges::orvs
