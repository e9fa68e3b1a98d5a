/*
 * Brings the offscreen frame up to date before writing it as PNG.
 */
#include "platform/desktop/window/HeadlessPresenter.h"

namespace vorn::platform::desktop {

void HeadlessPresenter::writePng(const std::string& path) {
  renderIfChanged();
  frame().writePng(path);
}

}  // namespace vorn::platform::desktop
