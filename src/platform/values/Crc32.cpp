/*
 * Computes checksums with libdeflate, appends them to byte strings, and verifies and strips them
 * again.
 */
#include "platform/values/Crc32.h"

#include <libdeflate.h>

#include "platform/values/LittleEndian.h"

namespace vorn::platform {

std::uint32_t crc32Of(std::string_view bytes, std::uint32_t crc) {
  return static_cast<std::uint32_t>(libdeflate_crc32(crc, bytes.data(), bytes.size()));
}

void appendCrc32(std::string& out) { putU32(out, crc32Of(out)); }

std::optional<std::string_view> withoutCrc32(std::string_view bytes) {
  // Exactly four bytes pass this test: the body is then empty and holds only if the stored
  // checksum is 0.
  if (bytes.size() < 4) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  if (getU32(bytes.data() + body.size()) != crc32Of(body)) return std::nullopt;
  return body;
}

}  // namespace vorn::platform
