#pragma once
// Data files compiled into the library (see cmake/Embed.cmake): any file named
// NAME.embed.EXT below src/ is available here under its path below src/.

#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform {

class EmbeddedData {
 public:
  // The bytes of an embedded file, by its path below src/ (for example
  // "locale/strings.embed.json").
  static std::optional<std::string_view> find(std::string_view name);

  struct Registrar {
    Registrar(const char* name, const unsigned char* data, std::size_t size);
  };
};

}  // namespace vorn::platform
