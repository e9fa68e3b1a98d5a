#pragma once
// The display without a screen: frames are rendered offscreen exactly as
// the window renders them, and written as PNG on request.

#include <string>

#include "platform/desktop/window/Presenter.h"

namespace vorn::platform::desktop {

class HeadlessPresenter : public Presenter {
 public:
  using Presenter::Presenter;
  // Renders if needed, then writes the current frame. Throws
  // std::runtime_error when the file cannot be written.
  void writePng(const std::string& path);
};

}  // namespace vorn::platform::desktop
