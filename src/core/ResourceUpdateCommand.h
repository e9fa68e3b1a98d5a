#pragma once
// What the controller needs of a resource update (the tar update of a
// level): a stage command that always completes, can be stopped, tells
// whether it has finished, reports progress, and sends
// "movingFilesProgress" (ProgressEvent: files still to move, files to move
// in all) while it moves stored files.

#include "core/AbstractPreloadContextCommand.h"
#include "core/ProgressSource.h"

namespace vorn::core {

class ResourceUpdateCommand : public AbstractPreloadContextCommand, public ProgressSource {
 public:
  static constexpr const char* MOVING_FILES_PROGRESS = "movingFilesProgress";

  using AbstractPreloadContextCommand::AbstractPreloadContextCommand;

  virtual bool finished() const = 0;
  virtual void stop() = 0;

  platform::EventDispatcher& progressDispatcher() override { return *this; }
};

}  // namespace vorn::core
