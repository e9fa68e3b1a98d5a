#pragma once
// The SHA-256 digests that a resource map may give beside each entry's
// stored name ("sha256": 64 hex digits). The launcher's map reader keeps only
// names and sizes; the update reads the digests of the files it is about to
// download from the same map file, so that a damaged or substituted body is
// never recorded as the file the map names.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vorn::resources {

class MapChecksums {
 public:
  using Digest = std::array<std::uint8_t, 32>;
  // For a logical name of the map: the stored name its digest must go with,
  // or nothing when the digest is not wanted.
  using Wanted = std::function<std::optional<std::string_view>(std::string_view key)>;

  // Takes the digest of every wanted entry whose "name" in this text is the
  // expected stored name (a digest written for another version of the file
  // is no use). Text that is not a JSON object gives no digests, and so do
  // members whose digest is not 64 hex digits; problems counts those.
  static MapChecksums read(std::string_view json, const Wanted& wanted, std::size_t* problems = nullptr);

  const Digest* find(std::string_view key) const;
  std::size_t size() const { return digests_.size(); }

  static std::optional<Digest> parseHex(std::string_view hex);
  static Digest of(std::span<const std::uint8_t> bytes);
  static std::string hex(const Digest& d);

 private:
  std::unordered_map<std::string, Digest> digests_;
};

}  // namespace vorn::resources
