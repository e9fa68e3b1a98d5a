// vornzone-tool tar-list: runs a tar file through the streaming parser the
// way a download delivers it, in pieces, and lists what the parser announces.
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ToolCommand.h"
#include "resources/tar/ChunkedByteSource.h"
#include "resources/tar/StreamTarParser.h"
#include "resources/tar/TarParserEvent.h"

namespace {

using vorn::resources::ChunkedByteSource;
using vorn::resources::StreamTarParser;
using vorn::resources::TarParserEvent;

// Holds the complete file in memory; run cuts its pieces from this buffer, so disk reads play no
// part in how the parser sees the data.
std::vector<std::uint8_t> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// stoull throws on text without digits and on overflow; both end with used at 0, which cannot
// match a text that has characters. "12x" fails as well, with 2 of 3 characters used. Empty text
// would match 0 and is tested apart, and a leading minus is refused because stoull would wrap it
// to a large number.
std::size_t parseCount(const std::string& text, const char* what) {
  std::size_t used = 0;
  unsigned long long v = 0;
  try {
    v = std::stoull(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || text[0] == '-')
    throw std::invalid_argument(std::string(what) + " needs a whole number, not '" + text + "'");
  return static_cast<std::size_t>(v);
}

// Each byte gives two digits, high half first: 0xAF becomes "af". The caller must have initialised
// libsodium, which run does before parsing starts.
std::string sha256Hex(const vorn::platform::ByteArray& data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, data.data(), data.length());
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

int run(const std::vector<std::string>& argv) {
  std::string chunkText, seedText;
  std::vector<std::string> files;
  vorn::cli::OptionParser().value("--chunk", chunkText).value("--random-chunks", seedText).positionals(files).parse(argv);
  if (!chunkText.empty() && !seedText.empty())
    throw std::invalid_argument("--chunk and --random-chunks exclude each other");
  if (files.size() != 1) throw std::invalid_argument("one FILE is needed");
  // Here 0 stands for the whole file in one piece, which is why an explicit --chunk 0 is refused
  // on the next line.
  std::size_t chunk = chunkText.empty() ? 0 : parseCount(chunkText, "--chunk");
  if (!chunkText.empty() && chunk == 0) throw std::invalid_argument("--chunk needs at least 1");
  bool random = !seedText.empty();
  // A given seed repeats the same piece sizes with the same standard library, so a split that
  // shows a problem can be run again. Whether pieces are random depends on the option's text, so
  // seed 0 is a valid choice.
  std::mt19937_64 rng(random ? parseCount(seedText, "--random-chunks") : 0);
  std::uniform_int_distribution<std::size_t> pieceSize(1, 4096);

  std::vector<std::uint8_t> bytes = readWhole(files[0]);
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");

  auto source = std::make_shared<ChunkedByteSource>();
  // Created before any byte has arrived, as a download creates it.
  StreamTarParser parser(source);
  bool ended = false;
  // The digest is taken while the content is still there; the content is then dropped, so that
  // listed entries do not pile up in memory. The handle is kept until run returns.
  auto onFile = parser.listen<TarParserEvent>(TarParserEvent::FILE_PARSED, [](TarParserEvent& e) {
    auto& file = *e.file();
    std::printf("%u %s %s\n", file.size, sha256Hex(file.data).c_str(), file.name.c_str());
    file.data.clear();
  });
  // Declared ahead of the assignment because the listener captures it by reference and resets it
  // from within.
  vorn::platform::ListenerHandle onEnd;
  onEnd = parser.listen(TarParserEvent::ARCHIVE_PARSED, [&](vorn::platform::Event&) {
    std::printf("archiveParsed\n");
    ended = true;
    onEnd.reset();  // later attempts repeat the notice; the first one counts
  });

  std::size_t offset = 0;
  // Stops at the end notice, so bytes after the archive's end are not fed once it has been seen.
  // With --chunk 4096 a file of 10000 bytes goes in as 4096, 4096 and 1808.
  while (offset < bytes.size() && !ended) {
    std::size_t n = bytes.size() - offset;
    if (random)
      n = std::min(n, pieceSize(rng));
    else if (chunk)
      n = std::min(n, chunk);
    source->append(std::span<const std::uint8_t>(bytes.data() + offset, n));
    offset += n;
    // Every append is followed by a read attempt, so the parser meets each cut between pieces
    // before more data is there; the loop then tests ended again.
    parser.recursiveRead();
  }
  // Also the outcome for an empty file, for which the loop never runs.
  if (!ended) {
    std::printf("incomplete\n");
    std::fflush(stdout);
    return 2;
  }
  std::fflush(stdout);
  return 0;
}

vorn::tool::ToolCommandRegistrar reg(
    {"tar-list", "lists a tar file as the streaming parser reads it",
     "usage: vornzone-tool tar-list [--chunk N | --random-chunks SEED] FILE\n\n"
     "Feeds FILE to the streaming tar parser, all at once (the default), in pieces\n"
     "of N bytes, or in pieces of random sizes from 1 to 4096 drawn from SEED.\n"
     "Prints one line per parsed entry, SIZE SHA256 NAME (size in decimal, SHA-256\n"
     "of the content in lower-case hex), then 'archiveParsed'. Entries of size 0\n"
     "(directories, links) are not listed.\n\n"
     "Exit status: 0 when the end of the archive was reached, 2 ('incomplete') when\n"
     "the file ended before it, 1 when FILE cannot be read.",
     run});

}  // namespace
