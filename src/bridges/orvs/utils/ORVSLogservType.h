#pragma once
// The kind of a record of the service's log (ORVSLogservice).

namespace vorn::bridges::orvs {

class ORVSLogservType {
 public:
  static constexpr int kORVSLogservOperation = 1;
  static constexpr int kORVSLogservNote = 2;
  static constexpr int kORVSLogservAction = 3;
  static constexpr int kORVSLogservAuth = 4;
  static constexpr int kORVSLogservSummary = 5;

  explicit ORVSLogservType(int value = kORVSLogservOperation) : value_(value) {}
  int value() const { return value_; }
  void setValue(int value) { value_ = value; }

 private:
  int value_;
};

}  // namespace vorn::bridges::orvs
