#pragma once
// A call's outcome in the social bridge's vocabulary; nothing in the
// bridge's own flow makes one.

#include <optional>
#include <string>

#include "bridges/qesocial/utils/QeSResultStatuses.h"

namespace vorn::bridges::qesocial {

struct QeSResultData {
  int status = QeSResultStatuses::OK;
  std::optional<std::string> error;
};

}  // namespace vorn::bridges::qesocial
