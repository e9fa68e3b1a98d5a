#pragma once
// Fixed-width little-endian numbers in byte strings, for the launcher's own
// files (whatever the processor's order).

#include <cstdint>
#include <string>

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

}  // namespace vorn::platform
