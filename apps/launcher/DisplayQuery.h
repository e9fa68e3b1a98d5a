#pragma once
// Questions the launcher's scripts and screenshots ask about the display
// tree: an object's class name as a script names it, the first visible
// object of a name, and the shape of the current screen.

#include <memory>
#include <string>

namespace vorn::platform {
class DisplayObject;
}

namespace vorn::launcher {

// The object's class without its namespace ("MaintanceScreen", "TextField").
std::string classNameOf(const platform::DisplayObject& object);

// True when the object and every ancestor are visible.
bool visibleOnScreen(const platform::DisplayObject& object);

// The first object, in drawing order (parents before their children, back
// to front), that is visible on screen and whose name or class name is
// name; null when there is none.
std::shared_ptr<platform::DisplayObject> findVisible(platform::DisplayObject& root, const std::string& name);

// What counts as "the screen": the visible objects down to kScreenDepth
// levels below the root (the entry, the controller, its main container and
// the screens in it), each as its depth, class name and name. Deeper
// changes (a progress bar's picture, a button's state) are the same screen.
inline constexpr int kScreenDepth = 4;
std::string screenSignature(const platform::DisplayObject& root, int depth = kScreenDepth);

}  // namespace vorn::launcher
