/*
 * Turns store operations into named service calls, each traced with its arguments first. Nothing
 * is returned or remembered here, so a caller learns the outcome from the service's status events,
 * not from these methods.
 */
#include "bridges/orvs/ORVSBank.h"

#include "bridges/orvs/ORVService.h"

namespace vorn::bridges::orvs {

// The ids cross as one argument holding JSON array text: products a and b become ["a","b"]. An
// empty list is still sent, as an empty array.
void ORVSBank::loadProducts(const std::vector<std::string>& productIds) {
  nlohmann::json ids = productIds;
  ORVService::trace(" ORVSBank.loadProducts() ", {ids});
  ORVService::call("ORVSBank_loadProducts", {ORVService::toJSONText(ids)});
}

void ORVSBank::addPayment(const std::string& productId) {
  ORVService::trace(" ORVSBank.addPayment() ", {productId});
  ORVService::call("ORVSBank_addPayment", {productId});
}

void ORVSBank::restorePurched() {
  ORVService::trace(" ORVSBank.restorePurched() ");
  ORVService::call("ORVSBank_restorePurched");
}

// Both ids are strings, so swapping them would compile unnoticed; the transaction comes first.
void ORVSBank::closePayment(const std::string& transactionId, const std::string& productId) {
  ORVService::trace(" ORVSBank.closePayment() ", {transactionId, productId});
  ORVService::call("ORVSBank_closePayment", {transactionId, productId});
}

void ORVSBank::samsungInstallOrUpdateIAP(const std::string& updateAddress) {
  ORVService::trace(" ORVSBank.samsungInstallOrUpdateIAP() ", {updateAddress});
  ORVService::call("ORVSBank_samsungInstallOrUpdateIAP", {updateAddress});
}

}  // namespace vorn::bridges::orvs
