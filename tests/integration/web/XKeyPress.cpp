/*
 * Walks the window tree from the root to a window with the given title, gives it the keyboard
 * focus and sends each key as a press and a release. Every call opens its own display connection.
 */
#include "XKeyPress.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstring>

namespace vorn::test {

namespace {

// Depth first, the window itself before its children; 0 when nothing matches.
Window findByTitle(Display* d, Window w, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    bool same = title == name;
    XFree(name);
    if (same) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = findByTitle(d, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

bool pressKeysInWindow(const std::string& display, const std::string& title, const std::vector<std::string>& keys) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  Window w = findByTitle(d, DefaultRootWindow(d), title);
  if (!w) {
    XCloseDisplay(d);
    return false;
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  for (const auto& k : keys) {
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(k.c_str()));
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
  }
  // Waits until the server has processed the queued events before the connection closes.
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

}  // namespace vorn::test
