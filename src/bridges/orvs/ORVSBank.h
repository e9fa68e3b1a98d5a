#pragma once
// Store payments. Answers come as status events of the service:
// "loadingPaymentsResponce" (the store product list) for loadProducts,
// "paymentSuccessful" or "paymentFailed" for addPayment.

#include <string>
#include <vector>

namespace vorn::bridges::orvs {

class ORVSBank {
 public:
  ORVSBank() = delete;
  static void loadProducts(const std::vector<std::string>& productIds);
  static void addPayment(const std::string& productId);
  static void restorePurched();
  static void closePayment(const std::string& transactionId, const std::string& productId);
  static void samsungInstallOrUpdateIAP(const std::string& updateAddress);
};

}  // namespace vorn::bridges::orvs
