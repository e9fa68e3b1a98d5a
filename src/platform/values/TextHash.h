#pragma once
// A hash for the keys of the launcher's in-memory indexes (names of files,
// 20 to 60 bytes): a multiply-fold over 8-byte words, a few nanoseconds a
// key, about three times faster than the standard library's. Not for
// anything kept: the seed differs per process, so that keys from outside
// cannot be chosen to pile up in one run of slots.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vorn::platform {

// This process's seed, the same for every caller.
std::uint64_t textHashSeed();

namespace detail {
inline std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}
inline std::uint64_t word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
inline std::uint64_t half(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
}  // namespace detail

inline std::uint64_t textHash(std::string_view key, std::uint64_t seed) {
  using detail::fold;
  using detail::half;
  using detail::word;
  constexpr std::uint64_t k0 = 0xa0761d6478bd642full, k1 = 0xe7037ed1a0b428dbull, k2 = 0x8ebc6af09c88c6e3ull;
  const char* p = key.data();
  const std::size_t n = key.size();
  std::uint64_t h = seed ^ (n * k0);
  std::uint64_t a = 0, b = 0;
  // Whole words only, the last ones overlapping the ones before: a load of
  // fewer bytes into a word would stall on the copy it waits for.
  if (n <= 16) {
    if (n >= 8) {
      a = word(p);
      b = word(p + n - 8);
    } else if (n >= 4) {
      a = half(p);
      b = half(p + n - 4);
    } else if (n > 0) {
      const auto* u = reinterpret_cast<const unsigned char*>(p);
      a = std::uint64_t{u[0]} << 16 | std::uint64_t{u[n >> 1]} << 8 | u[n - 1];
    }
  } else {
    std::size_t left = n;
    while (left > 16) {
      h = fold(word(p) ^ k1, word(p + 8) ^ h);
      p += 16;
      left -= 16;
    }
    a = word(p + left - 16);
    b = word(p + left - 8);
  }
  h = fold(a ^ k1, b ^ h ^ k2);
  return fold(h ^ k0, n ^ k2);
}

}  // namespace vorn::platform
