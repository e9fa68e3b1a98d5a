#pragma once
// Writes a PNG at every change of screen: after each frame's drawing the
// screen's signature (see screenSignature) is compared with the one of the
// last picture; a new signature is written once it has held for a whole
// frame, so a screen that is still being put together (a view added, the
// splash hidden in the next handler) gives one picture, not several. Files
// are numbered in order: screen-001.png, screen-002.png...

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/events/EventDispatcher.h"

namespace vorn::platform {
class DisplayObject;
class Loop;
}  // namespace vorn::platform

namespace vorn::launcher {

class ScreenRecorder {
 public:
  // write(path) renders and writes the current frame; it may throw
  // std::runtime_error, which ends recording with a note to onError.
  using Writer = std::function<void(const std::filesystem::path& file)>;

  ScreenRecorder(platform::Loop& loop, platform::DisplayObject& root, std::filesystem::path dir, Writer write,
                 std::function<void(const std::string&)> onError);
  ~ScreenRecorder();
  ScreenRecorder(const ScreenRecorder&) = delete;
  ScreenRecorder& operator=(const ScreenRecorder&) = delete;

  // Looks at the screen now (the recorder does it after every frame).
  void check();
  int written() const { return count_; }

 private:
  platform::DisplayObject& root_;
  std::filesystem::path dir_;
  Writer write_;
  std::function<void(const std::string&)> onError_;
  std::string shown_;     // signature of the last picture written
  std::string previous_;  // signature seen at the last check
  bool havePrevious_ = false;
  int count_ = 0;
  bool stopped_ = false;
  platform::ListenerHandle frames_;
};

}  // namespace vorn::launcher
