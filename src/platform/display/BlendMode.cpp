/*
 * Converts blend modes to and from their names through one shared table, searched in order in both
 * directions; names must match exactly, including case.
 */
#include "platform/display/BlendMode.h"

#include <stdexcept>

namespace vorn::platform {

namespace {
struct Entry {
  const char* name;
  BlendMode mode;
};
constexpr Entry kModes[] = {{"normal", BlendMode::Normal},     {"layer", BlendMode::Layer},
                            {"overlay", BlendMode::Overlay},   {"multiply", BlendMode::Multiply},
                            {"screen", BlendMode::Screen},     {"add", BlendMode::Add}};
}  // namespace

BlendMode blendModeFromName(const std::string& name) {
  for (const auto& e : kModes)
    if (name == e.name) return e.mode;
  throw std::invalid_argument("Parameter blendMode must be one of the accepted values.");
}

std::string blendModeName(BlendMode mode) {
  for (const auto& e : kModes)
    if (mode == e.mode) return e.name;
  // Reached only for a value outside the enum's six names, each of which has a table entry.
  return "normal";
}

}  // namespace vorn::platform
