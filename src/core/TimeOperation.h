#pragma once
#include <cstdint>
#include <string>

namespace vorn::core {

// One measurement on the running clock, started at construction.
class TimeOperation {
 public:
  explicit TimeOperation(std::string name = {}, std::string comment = {});

  void stop();
  // Milliseconds between start and stop, or the age while still running.
  std::int64_t duration() const;
  bool stopped() const { return _stopped; }
  // "TimeOperation, name: N, comment: C, stopped , duration: D"
  std::string toString() const;

  std::string name;
  std::string comment;

 private:
  std::int64_t _startTime;
  std::int64_t _endTime = 0;
  bool _stopped = false;
};

}  // namespace vorn::core
