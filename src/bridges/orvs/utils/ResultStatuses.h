#pragma once

namespace vorn::bridges::orvs {

// The status of a ResultData.
class ResultStatuses {
 public:
  ResultStatuses() = delete;
  static constexpr int OK = 0;
  static constexpr int ERROR = -1;
};

}  // namespace vorn::bridges::orvs
