#pragma once
// The stored resource map decoded once and kept beside it (its name with
// ".table" after it), so that a warm start reads the table it needs instead
// of decoding 4 MB of text again: the entries, their digests and text, and
// the decoding's report, for the map file of one stamp and sample only (its
// first and last 64 KB, which a rewrite of the same size in the same clock
// tick would still change). Any other map file (downloaded again, replaced,
// touched), a damaged image or one of another format gives nothing, and the
// map is decoded as before.
//
// Layout: "VZM1", the format (u32), the map's stamp (five u64) and sample
// (u32), the report
// (three u64 counts, the number of samples and each one's key and reason as
// u32-length texts), the table (ResourceTable::encode), and the CRC-32 of
// everything before it (u32). All little-endian.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/FileSystem.h"
#include "resources/ResourceMapReader.h"
#include "resources/ResourceTable.h"

namespace vorn::resources {

class MapImage {
 public:
  MapImage() = delete;

  static constexpr const char* SUFFIX = ".table";

  // The CRC-32 of a map's first and last 64 KB (all of a smaller one).
  static std::uint32_t sampleOf(std::string_view mapBytes);
  // The same of the file as it is now; nothing when it cannot be read.
  static std::optional<std::uint32_t> sampleOfFile(const std::filesystem::path& map);

  static std::string encode(const ResourceTable& table, const ResourceMapReport& report,
                            const platform::FileSystem::Stamp& mapStamp, std::uint32_t mapSample);

  struct Decoded {
    ResourceTable table;
    ResourceMapReport report;
  };
  // bytes lie in memory the owner keeps; the table's text stays there.
  static std::optional<Decoded> decode(std::string_view bytes, std::shared_ptr<const void> owner,
                                       const platform::FileSystem::Stamp& mapStamp, std::uint32_t mapSample,
                                       std::size_t parts = 1);
};

}  // namespace vorn::resources
