// Arbitrary bytes as gzip members: recognised or not, unpacked or refused
// with error 2058, never anything else.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/values/ByteArray.h"
#include "resources/GZIP.h"

using vorn::platform::ByteArray;
using vorn::resources::GZIP;
using vorn::resources::GZIPError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteArray bytes(std::vector<std::uint8_t>(data, data + size));
  bool magic = false;
  try {
    magic = GZIP::check(bytes);
  } catch (const vorn::platform::EndOfDataError&) {
    if (!(size == 0 || (size == 1 && data[0] == 31))) std::abort();  // only too-short buffers run out
  }
  try {
    ByteArray plain = GZIP::decompress(bytes);
    if (!magic || plain.position() != 0) std::abort();
  } catch (const GZIPError& e) {
    if (e.errorID() != 2058) std::abort();
  }
  return 0;
}
