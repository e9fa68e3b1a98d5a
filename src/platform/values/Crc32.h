#pragma once
// CRC-32 (the zlib polynomial) of the launcher's own files, which end in the
// checksum of everything before it, little-endian.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform {

std::uint32_t crc32Of(std::string_view bytes, std::uint32_t crc = 0);
// Appends the CRC-32 of out as it is.
void appendCrc32(std::string& out);
// The bytes before their closing CRC-32 when it holds; nothing otherwise.
std::optional<std::string_view> withoutCrc32(std::string_view bytes);

}  // namespace vorn::platform
