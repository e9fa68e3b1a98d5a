// The module's entry: defines OpenSans in the class space and creates it
// once, so the faces are there as soon as the module has loaded, before any
// label is drawn. Creating the class again by name registers them again
// (for a text system that was reset).
#include <memory>

#include "OpenSans.h"
#include "platform/log/DebugConsole.h"

using vorn::modules::opensans::OpenSans;

VORN_MODULE_EXPORT const char* const* vorn_module_classes() {
  static const char* const names[] = {OpenSans::CLASS_NAME, nullptr};
  return names;
}

VORN_MODULE_EXPORT void vorn_module_init(vorn::platform::ClassSpace& space) {
  space.define(OpenSans::CLASS_NAME, [] { return std::make_shared<OpenSans>(); });
  // An unreadable face throws; the class space reports it as a failed load,
  // which is what the start-up needs to know.
  OpenSans fonts;
  (void)fonts;
}
