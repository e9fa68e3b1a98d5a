/*
 * Asks the service for its application record with one named call and decodes the answer through
 * ORVService::parseAnswer.
 */
#include "bridges/orvs/ORVSApplication.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

std::optional<nlohmann::json> ORVSApplication::getApplication() {
  ORVService::trace(" ORVSApplication.getApplication() ");
  return ORVService::parseAnswer(ORVService::call("ORVSApplication_getApplication"));
}

}  // namespace vorn::bridges::orvs
