#pragma once
// The font module the sample commands draw their text with, by default: the
// build's library folder next to the tool's own folder (build/<preset>/lib),
// else the installed application folder, which holds the module.

#include <string>

namespace vorn::tool {

std::string defaultFontModule();

}  // namespace vorn::tool
