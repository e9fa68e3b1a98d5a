#pragma once
// Key presses on an X server as a person makes them (XTEST), given to the
// window with this exact title. Kept apart so Xlib's macros stay out of the
// tests. Keys are X keysym names ("Escape", "F1", "a"). False when the
// display or the window cannot be found.

#include <string>
#include <vector>

namespace vorn::test {

bool pressKeysInWindow(const std::string& display, const std::string& title, const std::vector<std::string>& keys);

}  // namespace vorn::test
