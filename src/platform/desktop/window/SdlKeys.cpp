/*
 * Translates SDL key symbols into the runtime's key codes and typed characters, first through a
 * table of special keys and then by arithmetic on runs of consecutive symbols.
 */
#include "platform/desktop/window/SdlKeys.h"

#include <SDL2/SDL_keycode.h>

#include "platform/app/KeyboardEvent.h"

namespace vorn::platform::desktop {

std::uint32_t keyCodeForSdl(std::int32_t k) {
  switch (k) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return KeyboardEvent::BACK;
    case SDLK_F1:
    case SDLK_MENU:
    case SDLK_APPLICATION: return KeyboardEvent::MENU;
    case SDLK_F3:
    case SDLK_AC_SEARCH: return KeyboardEvent::SEARCH;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_SPACE: return 32;
    case SDLK_DELETE: return 46;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_HOME: return 36;
    case SDLK_END: return 35;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_F2: return 113;
    default: break;
  }
  // SDL names letter keys by their lower-case character, while the code is the upper-case one:
  // SDLK_c gives 'A' + 2 = 67.
  if (k >= SDLK_a && k <= SDLK_z) return std::uint32_t('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return std::uint32_t('0' + (k - SDLK_0));
  // F4 to F12 become 115 to 123; F1 to F3 have already returned above.
  if (k >= SDLK_F4 && k <= SDLK_F12) return std::uint32_t(115 + (k - SDLK_F4));
  return 0;
}

std::uint32_t charCodeForSdl(std::int32_t k) {
  if (k == SDLK_RETURN || k == SDLK_KP_ENTER) return 13;
  if (k == SDLK_BACKSPACE) return 8;
  // Printable ASCII symbols are their own character, so the C key gives 99 here but 67 as a key
  // code. Delete is 127 and falls outside.
  if (k >= 32 && k < 127) return std::uint32_t(k);
  return 0;
}

}  // namespace vorn::platform::desktop
