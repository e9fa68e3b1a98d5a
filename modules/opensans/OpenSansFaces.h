#pragma once
// The font files packed into the module, as they were at build time.

#include <cstdint>
#include <span>

namespace vorn::modules::opensans {

struct PackedFace {
  const char* file;  // the file it was packed from, for messages
  std::span<const std::uint8_t> bytes;
};

PackedFace regularFace();
PackedFace boldFace();
PackedFace lightFace();
PackedFace extraBoldFace();

}  // namespace vorn::modules::opensans
