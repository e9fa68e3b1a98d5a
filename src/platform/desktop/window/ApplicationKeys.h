#pragma once
// Connects a presenter's device keys to the application object. Kept in a
// header so that the core library itself does not depend on where the
// application object is linked from; the executable that opens the window
// passes applicationKeyHandler() to setDeviceKeyHandler.

#include "platform/app/Application.h"
#include "platform/desktop/window/Presenter.h"

namespace vorn::platform::desktop {

inline Presenter::DeviceKeyHandler applicationKeyHandler() {
  return [](std::uint32_t keyCode) { return Application::instance().keyDown(keyCode); };
}

}  // namespace vorn::platform::desktop
