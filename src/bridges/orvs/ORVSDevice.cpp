/*
 * Asks the service for its device record with one named call and decodes the answer through
 * ORVService::parseAnswer.
 */
#include "bridges/orvs/ORVSDevice.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

std::optional<nlohmann::json> ORVSDevice::getDevice() {
  ORVService::trace(" ORVSDevice.getDevice() ");
  return ORVService::parseAnswer(ORVService::call("ORVSDevice_getDevice"));
}

}  // namespace vorn::bridges::orvs
