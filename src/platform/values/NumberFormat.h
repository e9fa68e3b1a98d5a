#pragma once
#include <string>

namespace vorn::platform {

// Formats a number the way the game's scripts print numbers: integers without
// a fraction ("3"), others in the shortest form that reads back exactly
// ("0.1"), exponents only for very large or very small magnitudes, "NaN" and
// "Infinity" for the special values.
std::string formatNumber(double value);

}  // namespace vorn::platform
