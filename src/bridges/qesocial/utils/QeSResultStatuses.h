#pragma once

namespace vorn::bridges::qesocial {

// The status of a QeSResultData.
class QeSResultStatuses {
 public:
  QeSResultStatuses() = delete;
  static constexpr int OK = 0;
  static constexpr int ERROR = -1;
};

}  // namespace vorn::bridges::qesocial
