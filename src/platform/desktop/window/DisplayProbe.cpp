/*
 * Decides whether a window could be shown here, first from the environment alone and then by
 * starting SDL's video system, looking at its driver and first screen, and stopping it again. The
 * separate checks also serve the runtime when it opens its real window, so both judge a display
 * alike.
 */
#include "platform/desktop/window/DisplayProbe.h"

#include <SDL2/SDL.h>

#include <cstdlib>

namespace vorn::platform::desktop {

bool DisplayProbe::environmentNamesADisplay() {
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(var); v && *v) return true;
  // A driver chosen by hand (offscreen, dummy, kmsdrm...) needs no variable.
  if (const char* v = std::getenv("SDL_VIDEODRIVER"); v && *v) return true;
  return false;
}

// Left to itself SDL falls back to its offscreen driver when the display
// cannot be reached, which would pass for a window nobody sees.
std::string DisplayProbe::driversForEnvironment() {
  // Wayland comes first because SDL tries the listed drivers in order. With only DISPLAY set the
  // result is "x11"; with neither variable it is empty.
  std::string list;
  if (const char* v = std::getenv("WAYLAND_DISPLAY"); v && *v) list = "wayland";
  if (const char* v = std::getenv("DISPLAY"); v && *v) list += list.empty() ? "x11" : ",x11";
  return list;
}

// A null driver counts as an empty name and gives false.
bool DisplayProbe::invisibleDriver(const char* driver) {
  std::string d = driver ? driver : "";
  return d == "offscreen" || d == "dummy" || d == "evdev";
}

DisplayProbe DisplayProbe::run() {
  DisplayProbe p;
  if (!environmentNamesADisplay()) {
    p.reason = "no display (DISPLAY is not set)";
    return p;
  }
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  const bool byHand = chosen && *chosen;
  if (!byHand) SDL_SetHint(SDL_HINT_VIDEODRIVER, driversForEnvironment().c_str());
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char* display = std::getenv("DISPLAY");
    p.reason = std::string("the display ") + (display && *display ? display : "") + " cannot be reached (" +
               SDL_GetError() + ")";
    return p;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  p.driver = driver ? driver : "";
  SDL_Rect usable{};
  // A driver chosen by hand is accepted even if it draws nowhere visible, but it still needs a
  // screen.
  if (!byHand && invisibleDriver(driver)) {
    p.reason = "the display cannot be reached (SDL chose its " + p.driver + " driver)";
  } else if (SDL_GetNumVideoDisplays() < 1 || SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    p.reason = std::string("the display has no screen (") + SDL_GetError() + ")";
  } else {
    p.reachable = true;
    p.usableWidth = usable.w;
    p.usableHeight = usable.h;
  }
  // Balances the successful SDL_InitSubSystem above, whichever branch was taken.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return p;
}

}  // namespace vorn::platform::desktop
