#pragma once
// The outcome of a service call that answers "OK" or an error text.

#include <optional>
#include <string>

#include "bridges/orvs/utils/ResultStatuses.h"

namespace vorn::bridges::orvs {

struct ResultData {
  int status = ResultStatuses::OK;
  // None when the call succeeded.
  std::optional<std::string> error;
};

}  // namespace vorn::bridges::orvs
