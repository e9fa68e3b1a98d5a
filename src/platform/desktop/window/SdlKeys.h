#pragma once
#include <cstdint>

namespace vorn::platform::desktop {

// The runtime's key code for an SDL key symbol, 0 for keys it has none for.
// Escape and the browser-back key are Back, F1 and the menu key are Menu,
// F3 and the search key are Search.
std::uint32_t keyCodeForSdl(std::int32_t sdlKeycode);
// The character a key types without modifiers, 0 for none.
std::uint32_t charCodeForSdl(std::int32_t sdlKeycode);

}  // namespace vorn::platform::desktop
