#pragma once
// Shared shapes of fuzz inputs.
//
// Nesting: mutations alone never grow an input to the hundreds of thousands
// of brackets it takes to find a reader that recurses, so an input may
// describe a repetition instead: 0xFE, a count (u16, little-endian, times
// 16), an opening piece (u8 length, bytes), a closing piece (u8 length,
// bytes), then the middle. It stands for opening x count + middle + closing
// x count, capped at a target's limit (kMaxExpanded unless it says less);
// any other input stands for itself. The same bytes replay the same way in
// the replay build and under libFuzzer.


#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::fuzz {

inline constexpr unsigned char kRepeatMark = 0xFE;
inline constexpr std::size_t kMaxExpanded = 1u << 20;
// Targets whose real inputs are small files (a device profile, vornpack's
// levels file, an offer list) expand no further than their max_len. Depth
// does not need more: 64 KiB still nests ten thousand deep with six-byte
// openers. At a megabyte the few expanded inputs of such a corpus took most
// of its time (half a second a run under the sanitizers, against a
// millisecond for the rest).
inline constexpr std::size_t kSmallFileExpanded = 64u << 10;

// Loops of the harness itself that the fuzzer's instrumentation would trace
// on every turn, at more cost than the target.
#if defined(__clang__)
#define VORN_FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define VORN_FUZZ_UNTRACED
#endif

// Appends piece count times, by doubling.
inline VORN_FUZZ_UNTRACED void repeatInto(std::string& out, std::string_view piece, std::size_t count) {
  if (count == 0 || piece.empty()) return;
  const std::size_t start = out.size();
  out.append(piece);
  std::size_t have = 1;
  while (have * 2 <= count) {
    out.append(out, start, have * piece.size());
    have *= 2;
  }
  out.append(out, start, (count - have) * piece.size());
}

// The text the input stands for; storage holds it when it is expanded.
inline std::string_view expandInput(const std::uint8_t* data, std::size_t size, std::string& storage,
                                    std::size_t limit = kMaxExpanded) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (size < 5 || static_cast<unsigned char>(in[0]) != kRepeatMark) return in;
  std::size_t count = (static_cast<unsigned char>(in[1]) | (static_cast<std::size_t>(static_cast<unsigned char>(in[2])) << 8)) * 16;
  std::size_t at = 3;
  auto piece = [&](std::string_view& out) {
    if (at >= in.size()) return false;
    std::size_t n = static_cast<unsigned char>(in[at++]);
    if (in.size() - at < n) return false;
    out = in.substr(at, n);
    at += n;
    return true;
  };
  std::string_view open, close;
  if (!piece(open) || !piece(close)) return in;
  const std::string_view middle = in.substr(at);
  const std::size_t per = open.size() + close.size();
  const std::size_t room = middle.size() < limit ? limit - middle.size() : 0;
  if (per && count > room / per) count = room / per;
  storage.clear();
  storage.reserve(count * per + middle.size());
  repeatInto(storage, open, count);
  storage.append(middle);
  repeatInto(storage, close, count);
  return storage;
}

}  // namespace vorn::fuzz
