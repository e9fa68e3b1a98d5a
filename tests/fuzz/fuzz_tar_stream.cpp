// Arbitrary bytes through the streaming tar parser in pieces of random size,
// checked against the same bytes given at once and against the whole-archive
// read: arrival must never change what is announced.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "platform/values/ByteArray.h"
#include "platform/values/ChunkQueue.h"
#include "resources/tar/StreamTarParser.h"
#include "resources/tar/TarParserEvent.h"

using namespace vorn::resources;
using vorn::platform::ChunkQueue;

namespace {

struct Run {
  std::vector<std::string> files;  // name, size and content of each entry
  bool ended = false;
  StreamTarParser::Step step{};
  std::uint32_t needed = 0;
  std::size_t left = 0;
};

std::string describe(const TarFile& f) {
  return f.name + '\0' + std::to_string(f.size) + '\0' + f.data.toString();
}

// maxPiece 0: everything in one piece. Past smallUntil bytes (eight blocks)
// the pieces are up to 4096 bytes: a header split across
// arrivals takes the same path at any offset, and tiny pieces all through an
// archive of megabytes cost more than everything else together. limited:
// entries whose name begins with an odd byte may have 1000 bytes at most, so
// refused entries and their skipped content are in the mix.
Run feed(const std::uint8_t* data, std::size_t size, std::uint32_t seed, std::size_t maxPiece, bool limited = false,
         std::size_t smallUntil = 4096) {
  Run run;
  auto source = std::make_shared<ChunkQueue>();
  StreamTarParser parser(source);
  if (limited)
    parser.setEntryLimit([](const TarFile& f) -> std::uint64_t {
      return !f.name.empty() && (static_cast<unsigned char>(f.name[0]) & 1) ? 1000 : UINT64_MAX;
    });
  auto onRefused = parser.listen<TarParserEvent>(TarParserEvent::FILE_REFUSED, [&](TarParserEvent& e) {
    if (!run.ended) run.files.push_back("refused " + describe(*e.file()));
  });
  auto onFile = parser.listen<TarParserEvent>(TarParserEvent::FILE_PARSED, [&](TarParserEvent& e) {
    if (!run.ended) run.files.push_back(describe(*e.file()));
  });
  auto onEnd = parser.listen(TarParserEvent::ARCHIVE_PARSED, [&](vorn::platform::Event&) { run.ended = true; });
  std::minstd_rand rng(seed);
  for (std::size_t at = 0; at < size && !run.ended;) {
    const std::size_t most = at < smallUntil ? maxPiece : std::max<std::size_t>(maxPiece, 4096);
    std::size_t n = maxPiece ? std::min(size - at, std::size_t(1) + rng() % most) : size - at;
    source->append(std::span<const std::uint8_t>(data + at, n));
    at += n;
    parser.recursiveRead();
  }
  run.step = parser.step();
  run.needed = parser.neededCount();
  run.left = source->bytesAvailable();
  return run;
}

void require(bool ok) {
  if (!ok) std::abort();
}

// The pieces' seed from the bytes. Not traced: a comparison hook on every
// byte of a megabyte input would cost more than the parser.
VORN_FUZZ_UNTRACED std::uint32_t seedOf(const std::uint8_t* data, std::size_t size) {
  std::uint32_t seed = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 16777619u;
  return seed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint32_t seed = seedOf(data, size);

  Run whole = feed(data, size, seed, 0);
  for (std::size_t maxPiece : {std::size_t(4096), std::size_t(16)}) {
    Run pieces = feed(data, size, seed, maxPiece);
    require(pieces.files == whole.files);
    require(pieces.ended == whole.ended);
    if (!whole.ended) {
      require(pieces.step == whole.step);
      require(pieces.needed == whole.needed);
      require(pieces.left == whole.left);
    }
  }

  // With some entries refused, arrival changes nothing either.
  Run wholeLimited = feed(data, size, seed, 0, true);
  for (std::size_t maxPiece : {std::size_t(4096), std::size_t(16)}) {
    Run pieces = feed(data, size, seed, maxPiece, true);
    require(pieces.files == wholeLimited.files);
    require(pieces.ended == wholeLimited.ended);
    if (!wholeLimited.ended) {
      require(pieces.step == wholeLimited.step);
      require(pieces.needed == wholeLimited.needed);
      require(pieces.left == wholeLimited.left);
    }
  }

  // The whole-archive read lists the same entries when the stream reached the
  // end; it may also end on an end block cut below 512 bytes, which the
  // stream still waits to complete.
  TarParser reader(std::make_shared<vorn::platform::ByteArray>(std::vector<std::uint8_t>(data, data + size)));
  bool read = true;
  try {
    reader.read();
  } catch (const vorn::platform::EndOfDataError&) {
    read = false;
  }
  if (whole.ended) require(read);
  if (read) {
    std::vector<std::string> listed;
    for (const auto& f : reader.files()) listed.push_back(describe(*f));
    require(listed == whole.files);
    require(whole.ended || (whole.step == StreamTarParser::Step::Header && whole.left < 512));
  }
  return 0;
}
