#pragma once
// Something a progress bar can follow: a progress value from 0 to 1 and
// "progress" notices (ProgressEvent with two counts) on its dispatcher. The
// resource update and the interface preload are progress sources.

#include "platform/events/EventDispatcher.h"

namespace vorn::core {

class ProgressSource {
 public:
  virtual ~ProgressSource() = default;
  virtual double progress() const = 0;
  // Where the "progress" notices are sent.
  virtual platform::EventDispatcher& progressDispatcher() = 0;
};

}  // namespace vorn::core
