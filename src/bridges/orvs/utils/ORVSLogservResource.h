#pragma once
// The resource a record of the service's log is about; fixed at creation.

namespace vorn::bridges::orvs {

class ORVSLogservResource {
 public:
  ORVSLogservResource(int type = 0, int ref = 0, double amount = 0, double currentAmount = 0)
      : type_(type), ref_(ref), amount_(amount), currentAmount_(currentAmount) {}
  int type() const { return type_; }
  int ref() const { return ref_; }
  double amount() const { return amount_; }
  double currentAmount() const { return currentAmount_; }

 private:
  int type_;
  int ref_;
  double amount_;
  double currentAmount_;
};

}  // namespace vorn::bridges::orvs
