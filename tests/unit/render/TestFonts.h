#pragma once
// The system's Open Sans files, registered the way the font module will
// register its packed copies.
#include <filesystem>
#include <string>

#include "platform/text/FontRegistry.h"

namespace vorn::test {

inline const char* kOpenSansDir = "/usr/share/fonts/truetype/open-sans";

inline bool registerOpenSans() {
  auto& reg = platform::FontRegistry::instance();
  std::string d = kOpenSansDir;
  if (!std::filesystem::exists(d + "/OpenSans-Regular.ttf")) return false;
  if (!reg.hasFamily("Open Sans")) {
    reg.registerFile("Open Sans", d + "/OpenSans-Regular.ttf");
    reg.registerFile("Open Sans", d + "/OpenSans-Bold.ttf", true);
  }
  return true;
}

}  // namespace vorn::test
