#pragma once
// Promotion codes made by the service.

namespace vorn::bridges::orvs {

class ORVSPromoCodes {
 public:
  ORVSPromoCodes() = delete;
  static void createCode(int promoLevel);
  static void getAllCodes();
};

}  // namespace vorn::bridges::orvs
