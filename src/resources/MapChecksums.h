#pragma once
// The SHA-256 digests that a resource map may give beside each entry's
// stored name ("sha256": 64 hex digits). The map reader keeps them with the
// entries (ResourceTable::sha256), read in the same pass as the names and
// sizes; the update checks every downloaded file against its digest, so
// that a damaged or substituted body is never recorded as the file the map
// names.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorn::resources {

class MapChecksums {
 public:
  MapChecksums() = delete;

  using Digest = std::array<std::uint8_t, 32>;

  // 64 hex digits, either case; nothing for anything else.
  static std::optional<Digest> parseHex(std::string_view hex);
  static Digest of(std::span<const std::uint8_t> bytes);
  static std::string hex(const Digest& d);
};

}  // namespace vorn::resources
