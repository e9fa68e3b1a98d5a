/*
 * Expands the header's list into a table of constant names and values, built at the first call and
 * shared by later ones.
 */
#include "toolkit/control/events/UIEvent.h"

namespace vorn::toolkit {

const std::vector<std::pair<const char*, const char*>>& UIEvent::typeNames() {
#define VORN_UI_EVENT_PAIR(name, value) {#name, value},
  static const std::vector<std::pair<const char*, const char*>> names{VORN_UI_EVENT_TYPES(VORN_UI_EVENT_PAIR)};
#undef VORN_UI_EVENT_PAIR
  return names;
}

}  // namespace vorn::toolkit
