#include "resources/MapChecksums.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace vorn::resources {


namespace {
// Nibble values by byte, 16 for anything that is no hex digit: a digest per
// map entry is 64 of them, read at every start.
constexpr auto kNibbles = [] {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = 16;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  return t;
}();
}  // namespace

std::optional<MapChecksums::Digest> MapChecksums::parseHex(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  Digest d{};
  unsigned bad = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const std::uint8_t hi = kNibbles[static_cast<unsigned char>(hex[2 * i])];
    const std::uint8_t lo = kNibbles[static_cast<unsigned char>(hex[2 * i + 1])];
    bad |= (hi | lo) & 16u;
    d[i] = static_cast<std::uint8_t>(hi << 4 | (lo & 15));
  }
  if (bad) return std::nullopt;
  return d;
}

MapChecksums::Digest MapChecksums::of(std::span<const std::uint8_t> bytes) {
  // OpenSSL's digest uses the processor's SHA instructions where there are
  // any: every downloaded byte passes through here, at network speed.
  Digest d{};
  unsigned int n = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), d.data(), &n, EVP_sha256(), nullptr) != 1 || n != d.size())
    throw std::runtime_error("SHA-256 is not available");
  return d;
}

std::string MapChecksums::hex(const Digest& d) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (auto b : d) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace vorn::resources
