#pragma once
#include <string>

namespace vorn::platform {

// Layer composes an object's children with each other first and then the
// result with what lies below (needed for container alpha and for children
// in overlay mode to blend only within their group).
enum class BlendMode { Normal, Layer, Overlay, Multiply, Screen, Add };

// The runtime's names: "normal", "layer", "overlay", "multiply", "screen",
// "add". An unknown name throws std::invalid_argument.
BlendMode blendModeFromName(const std::string& name);
std::string blendModeName(BlendMode mode);

}  // namespace vorn::platform
