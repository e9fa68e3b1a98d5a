#include "resources/MapChecksums.h"

#include <openssl/evp.h>
#include <simdjson.h>

#include <stdexcept>

namespace vorn::resources {

namespace od = simdjson::ondemand;

std::optional<MapChecksums::Digest> MapChecksums::parseHex(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  Digest d{};
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < 32; ++i) {
    int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    d[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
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

const MapChecksums::Digest* MapChecksums::find(std::string_view key) const {
  auto it = digests_.find(std::string(key));
  return it == digests_.end() ? nullptr : &it->second;
}

MapChecksums MapChecksums::read(std::string_view json, const Wanted& wanted, std::size_t* problems) {
  MapChecksums out;
  std::size_t bad = 0;
  simdjson::padded_string text(json);
  od::parser parser;
  od::document doc;
  od::object top;
  if (parser.iterate(text).get(doc) || doc.get_object().get(top)) {
    if (problems) *problems = 1;
    return out;
  }
  for (auto field : top) {
    std::string_view key;
    if (field.unescaped_key().get(key)) {
      ++bad;
      break;
    }
    auto expected = wanted(key);
    if (!expected) continue;
    std::string keyCopy(key);
    od::object record;
    if (field.value().get_object().get(record)) continue;
    std::string_view name, sha;
    bool haveName = false, haveSha = false;
    for (auto member : record) {
      std::string_view mkey;
      if (member.unescaped_key().get(mkey)) break;
      if (mkey == "name") {
        haveName = !member.value().get_string().get(name);
      } else if (mkey == "sha256") {
        haveSha = !member.value().get_string().get(sha);
      }
      if (haveName && haveSha) break;
    }
    if (!haveSha) continue;
    auto digest = parseHex(sha);
    if (!digest) {
      ++bad;
      continue;
    }
    if (!haveName || name != *expected) continue;
    out.digests_.emplace(std::move(keyCopy), *digest);
  }
  if (problems) *problems = bad;
  return out;
}

}  // namespace vorn::resources
