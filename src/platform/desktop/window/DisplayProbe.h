#pragma once
// Whether the desktop runtime could show a window here, asked the way it
// opens one: a display the environment names (DISPLAY, WAYLAND_DISPLAY, or a
// video driver chosen with SDL_VIDEODRIVER), reached with a driver that
// shows something. A DISPLAY that names no reachable server is not a
// display: SDL would fall back to a driver that draws where nobody sees.

#include <string>

namespace vorn::platform::desktop {

struct DisplayProbe {
  bool reachable = false;
  std::string reason;  // why not, when not reachable
  std::string driver;  // the video driver ("x11", "wayland"...)
  int usableWidth = 0;  // the first screen's usable area, in pixels
  int usableHeight = 0;

  // Starts the video system, looks, and stops it again.
  static DisplayProbe run();

  // The pieces the runtime's window uses too.
  static bool environmentNamesADisplay();
  // The drivers for the displays the environment names ("wayland,x11").
  static std::string driversForEnvironment();
  static bool invisibleDriver(const char* driver);
};

}  // namespace vorn::platform::desktop
