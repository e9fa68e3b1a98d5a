#pragma once
// Fixed-width little-endian numbers in byte strings, for the launcher's own
// files (whatever the processor's order).

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::platform {

inline void putU32(std::string& out, std::uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  out.append(b, 4);
}
inline void putU64(std::string& out, std::uint64_t v) {
  putU32(out, static_cast<std::uint32_t>(v));
  putU32(out, static_cast<std::uint32_t>(v >> 32));
}
// p holds at least 4 (8) bytes.
inline std::uint32_t getU32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
inline std::uint64_t getU64(const char* p) { return getU32(p) | (static_cast<std::uint64_t>(getU32(p + 4)) << 32); }

// Reads from the front of the bytes; each call false once they run out
// (and then nothing is taken).
struct ByteReader {
  std::string_view bytes;
  bool u32(std::uint32_t& v) {
    if (bytes.size() < 4) return false;
    v = getU32(bytes.data());
    bytes.remove_prefix(4);
    return true;
  }
  bool u64(std::uint64_t& v) {
    if (bytes.size() < 8) return false;
    v = getU64(bytes.data());
    bytes.remove_prefix(8);
    return true;
  }
  bool i64(std::int64_t& v) {
    std::uint64_t u = 0;
    if (!u64(u)) return false;
    v = static_cast<std::int64_t>(u);
    return true;
  }
  // A text of a u32 length and its bytes.
  bool text(std::string_view& out) {
    if (bytes.size() < 4 || bytes.size() - 4 < getU32(bytes.data())) return false;
    const std::uint32_t n = getU32(bytes.data());
    out = bytes.substr(4, n);
    bytes.remove_prefix(4 + static_cast<std::size_t>(n));
    return true;
  }
  bool text(std::string& out) {
    std::string_view v;
    if (!text(v)) return false;
    out.assign(v);
    return true;
  }
};

inline void putText(std::string& out, std::string_view text) {
  putU32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

}  // namespace vorn::platform
