/*
 * Keeps named time measurements in one map shared by the whole process, so start() and stop() need
 * no common object. stop() ignores an unknown name, and a duration read before the stop is the age
 * so far.
 */
#include "core/TimeLogger.h"

#include <map>

#include "core/TimeOperation.h"

namespace vorn::core {

namespace {
std::map<std::string, TimeOperation>& operations() {
  static std::map<std::string, TimeOperation> ops;
  return ops;
}
}  // namespace

void TimeLogger::start(const std::string& name, const std::string& comment) {
  operations().insert_or_assign(name, TimeOperation(name, comment));
}

void TimeLogger::stop(const std::string& name) {
  auto it = operations().find(name);
  if (it != operations().end()) it->second.stop();
}

std::uint64_t TimeLogger::getDuration(const std::string& name) {
  auto it = operations().find(name);
  if (it == operations().end()) return 0;
  auto d = it->second.duration();
  // A negative difference would wrap to a huge unsigned number, so it reads as 0.
  return d < 0 ? 0 : static_cast<std::uint64_t>(d);
}

std::string TimeLogger::getOperationLog(const std::string& name) {
  auto it = operations().find(name);
  if (it == operations().end()) return "unknown operation: " + name;
  return it->second.toString();
}

}  // namespace vorn::core
