#pragma once
// Where the resource downloads report their statistics actions. The
// statistics facility of the commerce layer is the destination; the hook lets
// tests watch the actions without it.

#include <functional>
#include <string>

namespace vorn::resources {

class UpdateStats {
 public:
  static constexpr const char* TAR_LOADED = "tarLoaded";
  static constexpr const char* TAR_ERROR = "tarError";
  static constexpr const char* TAR_TIMEOUT_ERROR = "tarTimeoutError";
  static constexpr const char* FILES_START_MOVING = "filesStartMoving";
  static constexpr const char* FILES_MOVED = "filesMoved";
  static constexpr const char* FILES_MOVING_ERROR = "filesMovingError";

  using Hook = std::function<void(const std::string& action)>;

  static void send(const std::string& action);
  // Tests: every action also goes to hook; an empty function removes it.
  static void setHook(Hook hook);
};

}  // namespace vorn::resources
