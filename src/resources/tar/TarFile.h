#pragma once
// One entry of a tar archive: its name, its size and, once parsed, exactly
// that many bytes of content. The parser hands the entry on and keeps no
// reference to it; the receiver owns the buffer and clears it once the bytes
// have been written out.

#include <cstdint>
#include <string>

#include "platform/values/ByteArray.h"

namespace vorn::resources {

class TarFile {
 public:
  explicit TarFile(std::string name) : name(std::move(name)) {}

  std::string name;
  std::uint32_t size = 0;
  platform::ByteArray data;
};

}  // namespace vorn::resources
