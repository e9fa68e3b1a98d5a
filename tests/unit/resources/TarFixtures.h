#pragma once
// Hand-made tar archives for the parser tests: ustar headers with a real
// checksum, so the fixtures are archives other tools read as well.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vorn::test::tar {

using Bytes = std::vector<std::uint8_t>;

// The 12-byte size field the way GNU tar writes it: 11 octal digits and a NUL.
inline std::string octalSize(std::uint64_t size) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%011llo", static_cast<unsigned long long>(size));
  return std::string(buf, 11) + std::string(1, '\0');
}

// One header block; sizeField is written as given (up to 12 bytes).
inline Bytes header(const std::string& name, const std::string& sizeField, char type = '0') {
  Bytes h(512, 0);
  std::memcpy(h.data(), name.data(), std::min<std::size_t>(name.size(), 100));
  std::memcpy(h.data() + 100, "0000644", 8);
  std::memcpy(h.data() + 108, "0001750", 8);
  std::memcpy(h.data() + 116, "0001750", 8);
  std::memcpy(h.data() + 124, sizeField.data(), std::min<std::size_t>(sizeField.size(), 12));
  std::memcpy(h.data() + 136, "15123456701", 12);
  h[156] = static_cast<std::uint8_t>(type);
  std::memcpy(h.data() + 257, "ustar\0" "00", 8);
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (auto b : h) sum += b;
  std::snprintf(reinterpret_cast<char*>(h.data() + 148), 8, "%06o", sum);
  h[155] = ' ';
  return h;
}

inline Bytes content(std::size_t size, std::uint8_t seed) {
  Bytes c(size);
  std::uint32_t x = 2166136261u ^ seed;
  for (auto& b : c) {
    x = x * 16777619u + 0x9E3779B9u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return c;
}

inline void append(Bytes& out, const Bytes& part) { out.insert(out.end(), part.begin(), part.end()); }

// Header, content and the zero padding to the next 512 boundary.
inline void addFile(Bytes& out, const std::string& name, const Bytes& data) {
  append(out, header(name, octalSize(data.size())));
  append(out, data);
  out.resize(out.size() + (512 - data.size() % 512) % 512, 0);
}

inline void addDirectory(Bytes& out, const std::string& name) { append(out, header(name, octalSize(0), '5')); }

// The two zero blocks that close every archive.
inline void addEnd(Bytes& out) { out.resize(out.size() + 1024, 0); }

}  // namespace vorn::test::tar
