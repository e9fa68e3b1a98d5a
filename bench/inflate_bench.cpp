// Raw inflate: zlib against libdeflate on the launcher's kind of payload
// (JSON lists and maps), same input, same run. The ratio decided the engine
// behind inflateRaw().
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/values/Inflate.h"

namespace {

// Names and sizes are computed from the index, so every run packs the same text. Entry 1 gets the
// stored number 35761 (2654435761 % 100000) and size 1037; the unsigned product wraps for larger
// indexes, which is harmless here.
std::string makeJsonMap(int entries) {
  std::string s = "{";
  for (int i = 0; i < entries; ++i) {
    if (i) s += ",";
    s += "\"gfx/units/unit_" + std::to_string(i) + ".png\":{\"name\":\"gfx/units/unit_" + std::to_string(i) + "." +
         std::to_string(i * 2654435761u % 100000) + ".png\",\"size\":" + std::to_string(1000 + i * 37 % 90000) + "}";
  }
  return s + "}";
}

std::vector<std::uint8_t> deflateRaw(const std::string& text) {
  z_stream zs{};
  // Negative window bits make zlib write bare deflate data, without its header and checksum, as a
  // raw inflate expects.
  deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound() sizes the buffer for the worst case, so one deflate() call with Z_FINISH is
  // enough; total_out then trims the excess.
  std::vector<std::uint8_t> out(deflateBound(&zs, text.size()));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = text.size();
  zs.next_out = out.data();
  zs.avail_out = out.size();
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

const std::vector<std::uint8_t>& payload(int entries, std::size_t* plainSize) {
  static std::vector<std::uint8_t> packed[3];
  static std::size_t sizes[3];
  // Each size is built once and shared by both engines. Anything but 1000 or 20000 lands in slot
  // 2, so a further size needs a slot of its own, or it would get the 100000 payload.
  int slot = entries == 1000 ? 0 : entries == 20000 ? 1 : 2;
  if (packed[slot].empty()) {
    auto text = makeJsonMap(entries);
    sizes[slot] = text.size();
    packed[slot] = deflateRaw(text);
  }
  *plainSize = sizes[slot];
  return packed[slot];
}

template <vorn::platform::InflateResult (*Engine)(std::span<const std::uint8_t>, std::size_t, std::size_t)>
void BM_inflate(benchmark::State& state) {
  std::size_t plain = 0;
  const auto& in = payload(static_cast<int>(state.range(0)), &plain);
  // range(1): whether the output size is known up front (a gzip trailer).
  std::size_t hint = state.range(1) ? plain : 0;
  for (auto _ : state) {
    auto r = Engine(in, hint, std::size_t(1) << 31);
    benchmark::DoNotOptimize(r.bytes.data());
  }
  // Throughput counts the unpacked bytes, not the compressed input.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain));
}

}  // namespace

BENCHMARK_TEMPLATE(BM_inflate, vorn::platform::inflateRawZlib)->ArgsProduct({{1000, 20000, 100000}, {0, 1}});
BENCHMARK_TEMPLATE(BM_inflate, vorn::platform::inflateRawLibdeflate)->ArgsProduct({{1000, 20000, 100000}, {0, 1}});
BENCHMARK_MAIN();
