/*
 * Asks the service to make a promotion code for a level or to list the codes; neither method
 * returns the call's answer.
 */
#include "bridges/orvs/ORVSPromoCodes.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

void ORVSPromoCodes::createCode(int promoLevel) {
  ORVService::trace(" ORVSPromoCodes.createCode() ", {promoLevel});
  ORVService::call("ORVSPromo_createCode", {promoLevel});
}

void ORVSPromoCodes::getAllCodes() {
  ORVService::trace(" ORVSPromoCodes.getAllCodes() ");
  ORVService::call("ORVSPromo_getAllCodes");
}

}  // namespace vorn::bridges::orvs
