/*
 * Traces a support mail's address, subject and body, then hands them in that order to the native
 * ORVSSupport_send.
 */
#include "bridges/orvs/ORVSSupport.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

void ORVSSupport::send(const std::string& address, const std::string& subject, const std::string& body) {
  ORVService::trace(" ORVSSupport.send() ", {address, subject, body});
  ORVService::call("ORVSSupport_send", {address, subject, body});
}

}  // namespace vorn::bridges::orvs
