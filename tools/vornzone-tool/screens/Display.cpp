// vornzone-tool display: whether vornzone would open a window here, for
// scripts that must not promise one (the demo).
#include <cstdio>

#include "../ToolCommand.h"
#include "platform/desktop/window/DisplayProbe.h"

namespace {

// Turns the probe's result into an exit code and one line of text. The reason for a failure goes
// to stderr, so a script that captures stdout gets either the driver and size or nothing.
int run(const std::vector<std::string>& args) {
  vorn::cli::OptionParser().parse(args);
  const auto probe = vorn::platform::desktop::DisplayProbe::run();
  if (!probe.reachable) {
    std::fprintf(stderr, "vornzone-tool display: no window: %s\n", probe.reason.c_str());
    return 1;
  }
  std::printf("%s %dx%d\n", probe.driver.c_str(), probe.usableWidth, probe.usableHeight);
  return 0;
}

// Constructing this object hands run over with its name and help text; nothing else in the file
// refers to run.
vorn::tool::ToolCommandRegistrar reg(
    {"display", "whether vornzone can open a window here, and the screen's size",
     "usage: vornzone-tool display\n\n"
     "Asks for a display the way vornzone does before it opens its window (DISPLAY,\n"
     "WAYLAND_DISPLAY or SDL_VIDEODRIVER). Prints the video driver and the usable\n"
     "screen area (\"x11 1366x768\") and exits with 0; exits with 1 and says why on\n"
     "stderr when there is no display, or the one named cannot be reached.",
     run});

}  // namespace
