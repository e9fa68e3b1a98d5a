// vornzone-tool gunzip: unpacks a gzip file exactly as the launcher's loaders
// do, so a server's .gz variant can be checked by hand.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ToolCommand.h"
#include "resources/GZIP.h"

namespace {

// The whole file is read and unpacked in memory before a byte is written, so a member that fails
// to unpack leaves standard output empty. Only a GZIPError is turned into a message and status 1
// here; a file that cannot be opened or a failed write leaves as an exception.
int run(const std::vector<std::string>& argv) {
  std::vector<std::string> files;
  vorn::cli::OptionParser().positionals(files).parse(argv);
  if (files.size() != 1) throw std::invalid_argument("one FILE is needed");
  const std::string& file = files[0];
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + file);
  std::vector<std::uint8_t> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  vorn::platform::ByteArray packed(std::move(raw));
  vorn::platform::ByteArray plain;
  try {
    plain = vorn::resources::GZIP::decompress(packed);
  } catch (const vorn::resources::GZIPError& e) {
    std::fprintf(stderr, "vornzone-tool gunzip: %s: %s (error code %d)\n", file.c_str(), e.what(),
                 e.errorID());
    return 1;
  }
  // An empty result skips the write altogether and still counts as success; otherwise a count
  // below the full length means the output broke off.
  if (plain.length() && std::fwrite(plain.data(), 1, plain.length(), stdout) != plain.length())
    throw std::runtime_error("cannot write to standard output");
  // Standard output is buffered, so a full disk or closed pipe may only show when the last bytes
  // are flushed.
  if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write to standard output");
  return 0;
}

vorn::tool::ToolCommandRegistrar reg(
    {"gunzip", "unpacks a gzip file to standard output",
     "usage: vornzone-tool gunzip FILE\n\n"
     "Writes the unpacked content of the gzip member in FILE to standard output.\n"
     "On a damaged or non-gzip file, writes nothing and exits with status 1 and a\n"
     "message that carries error code 2058.",
     run});

}  // namespace
