#pragma once
// Where the tar downloads and the resource update report their statistics
// actions: the statistics facility, and a hook through which tests watch
// them.

#include <functional>
#include <string>

#include "commerce/stats/StatAction.h"

namespace vorn::resources {

class UpdateStats {
 public:
  UpdateStats() = delete;

  static constexpr const char* TAR_LOADED = commerce::StatAction::TAR_LOADED;
  static constexpr const char* TAR_ERROR = commerce::StatAction::TAR_ERROR;
  static constexpr const char* TAR_TIMEOUT_ERROR = commerce::StatAction::TAR_TIMEOUT_ERROR;
  static constexpr const char* FILES_START_MOVING = commerce::StatAction::FILES_START_MOVING;
  static constexpr const char* FILES_MOVED = commerce::StatAction::FILES_MOVED;
  static constexpr const char* FILES_MOVING_ERROR = commerce::StatAction::FILES_MOVING_ERROR;

  using Hook = std::function<void(const std::string& action)>;

  static void send(const std::string& action);
  // Tests: every action also goes to hook; an empty function removes it.
  static void setHook(Hook hook);
};

}  // namespace vorn::resources
