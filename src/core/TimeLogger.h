#pragma once
#include <cstdint>
#include <string>

namespace vorn::core {

// Named measurements that one place starts and another stops and logs. A new
// start under a name replaces the operation kept under it.
class TimeLogger {
 public:
  static void start(const std::string& name, const std::string& comment = {});
  static void stop(const std::string& name);
  static std::uint64_t getDuration(const std::string& name);
  // The operation's text, or "unknown operation: " + name.
  static std::string getOperationLog(const std::string& name);
};

}  // namespace vorn::core
