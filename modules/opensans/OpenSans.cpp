/*
 * Walks one table of family, weight and packed face and hands the bytes of every entry to the font
 * registry; the constructor does nothing else, so creating a further object repeats the
 * registration.
 */
#include "OpenSans.h"

#include "OpenSansFaces.h"
#include "platform/text/FontRegistry.h"

namespace vorn::modules::opensans {

namespace {

struct Registration {
  const char* family;
  bool bold;
  PackedFace (*face)();
};

const Registration kRegistrations[] = {
    {"Open Sans", false, regularFace},
    {"Open Sans", true, boldFace},
    {"Open Sans Light", false, lightFace},
    {"Open Sans Extrabold", false, extraBoldFace},
};

}  // namespace

OpenSans::OpenSans() { registerFaces(); }

void OpenSans::registerFaces() {
  auto& registry = platform::FontRegistry::instance();
  for (const auto& r : kRegistrations) {
    PackedFace f = r.face();
    // The face is a span over the module's read-only data. The registry gets a vector holding its
    // own copy of the bytes, so what it receives does not point into the module.
    registry.registerFace(r.family, std::vector<std::uint8_t>(f.bytes.begin(), f.bytes.end()), r.bold);
  }
}

std::vector<OpenSans::EmbeddedFace> OpenSans::faceNames() {
  return {
      {"OpenSansRegularDF3", "Open Sans", false, regularFace().file},
      {"OpenSansBoldDF3", "Open Sans", true, boldFace().file},
      {"OpenSansExtraBoldDF3", "Open Sans Extrabold", false, extraBoldFace().file},
      {"OpenSansLightDF3", "Open Sans Light", false, lightFace().file},
      {"OpenSansBoldDF4", "Open Sans", true, boldFace().file},
      {"OpenSansRegularDF4", "Open Sans", false, regularFace().file},
  };
}

}  // namespace vorn::modules::opensans
