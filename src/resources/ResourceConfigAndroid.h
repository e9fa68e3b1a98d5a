#pragma once
// The Android lists. Three kinds of entries are worked out when the object is
// constructed: texts of the string table (bundle paths under "_bundle" keys),
// the low-quality folder inserted after "lib/graphics/gfx", and the
// background set chosen by the screen scale. They are taken from the sources
// given here rather than from the string table and the scaling settings
// directly, so the lists can be built, and tested, without either.

#include <functional>
#include <string>

#include "resources/ResourceConfig.h"

namespace vorn::resources {

class ResourceConfigAndroid : public ResourceConfig {
 public:
  struct Sources {
    // The string table's text for a key (the key itself when it has none).
    std::function<std::string(const std::string& key)> localeText;
    std::string lowPath;       // "/low" while the low-quality art is used
    std::string resourcePath;  // "/75" or "/100"
  };

  // Throws std::invalid_argument when localeText is empty.
  explicit ResourceConfigAndroid(Sources sources);

 protected:
  void init() override;

 private:
  Sources sources_;
};

}  // namespace vorn::resources
