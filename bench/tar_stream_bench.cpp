// The streaming tar parser against the least work any reader of the same
// stream must do: take each entry's bytes out of the arriving pieces into a
// buffer of its own. Same archive, same 16 KiB pieces, same run; the ratio of
// the two times is the parser's overhead (headers, steps, events).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/values/ByteArray.h"
#include "platform/values/ChunkQueue.h"
#include "resources/tar/StreamTarParser.h"
#include "resources/tar/TarParserEvent.h"

namespace {

using vorn::platform::ByteArray;
using vorn::platform::ChunkQueue;
using vorn::resources::StreamTarParser;
using vorn::resources::TarParserEvent;

constexpr std::size_t kPiece = 16 * 1024;

struct Archive {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> sizes;
};

void addEntry(Archive& a, std::uint32_t size, std::mt19937& rng) {
  std::uint8_t h[512] = {};
  std::snprintf(reinterpret_cast<char*>(h), 100, "gfx/units/unit_%zu.png", a.sizes.size());
  std::snprintf(reinterpret_cast<char*>(h) + 124, 12, "%011o", size);
  a.bytes.insert(a.bytes.end(), h, h + 512);
  std::size_t at = a.bytes.size();
  a.bytes.resize(at + size + (512 - size % 512) % 512, 0);
  for (std::size_t i = 0; i < size; i += 64) a.bytes[at + i] = static_cast<std::uint8_t>(rng());
  a.sizes.push_back(size);
}

// range 0: resource-like entries of 1 to 256 KiB, about 64 MiB in all;
// range 1: 100,000 entries of 100 bytes, where headers dominate.
const Archive& archive(int kind) {
  static Archive made[2];
  Archive& a = made[kind];
  if (a.bytes.empty()) {
    std::mt19937 rng(42);
    if (kind == 0) {
      std::uniform_int_distribution<std::uint32_t> size(1024, 256 * 1024);
      while (a.bytes.size() < (std::size_t(64) << 20)) addEntry(a, size(rng), rng);
    } else {
      for (int i = 0; i < 100000; ++i) addEntry(a, 100, rng);
    }
    a.bytes.resize(a.bytes.size() + 1024, 0);
  }
  return a;
}

template <class Take>
void feedPieces(const Archive& a, ChunkQueue& source, Take take) {
  for (std::size_t at = 0; at < a.bytes.size(); at += kPiece) {
    std::size_t n = std::min(kPiece, a.bytes.size() - at);
    source.append(std::span<const std::uint8_t>(a.bytes.data() + at, n));
    take();
  }
}

void BM_reference(benchmark::State& state) {
  const Archive& a = archive(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ChunkQueue source;
    std::size_t entry = 0;
    bool inHeader = true;
    feedPieces(a, source, [&] {
      // Same copies and the same skips, with the sizes known in advance.
      for (;;) {
        if (entry == a.sizes.size()) {
          source.skip(source.bytesAvailable());
          return;
        }
        std::uint32_t size = a.sizes[entry];
        std::size_t need = inHeader ? 512 : size + (512 - size % 512) % 512;
        if (source.bytesAvailable() < need) return;
        if (inHeader) {
          source.skip(512);
        } else {
          ByteArray data;
          source.readBytes(data, 0, size);
          source.skip(need - size);
          benchmark::DoNotOptimize(data.data());
          ++entry;
        }
        inHeader = !inHeader;
      }
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.bytes.size()));
}

void BM_streamTarParser(benchmark::State& state) {
  const Archive& a = archive(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto source = std::make_shared<ChunkQueue>();
    StreamTarParser parser(source);
    std::size_t files = 0;
    auto onFile = parser.listen<TarParserEvent>(TarParserEvent::FILE_PARSED, [&](TarParserEvent& e) {
      benchmark::DoNotOptimize(e.file()->data.data());
      e.file()->data.clear();  // what the receiver does once the file is written
      ++files;
    });
    feedPieces(a, *source, [&] { parser.recursiveRead(); });
    if (files != a.sizes.size()) state.SkipWithError("entries missing");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.bytes.size()));
}

}  // namespace

BENCHMARK(BM_reference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_streamTarParser)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
