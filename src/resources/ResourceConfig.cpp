#include "resources/ResourceConfig.h"

#include <stdexcept>

namespace vorn::resources {

// A virtual call from a base constructor reaches the base's own init(), so
// this is exactly the failure of a variant that supplies none.
ResourceConfig::ResourceConfig() { ResourceConfig::init(); }

void ResourceConfig::init() { throw std::logic_error("ResourceConfig.init must be overrided"); }

void ResourceConfig::extendDownloadDirs(std::int32_t level) {
  const auto& extra = level > 4 ? downloadDirsAll : downloadDirs0;
  downloadDirs.insert(downloadDirs.end(), extra.begin(), extra.end());
}

std::string ResourceConfig::levelListFile(std::int32_t level) {
  if (level > 18) return "rewriterMobile_99.js";
  if (level > 4) return "rewriterMobile_19.js";
  return "rewriterMobile_4.js";
}

}  // namespace vorn::resources
