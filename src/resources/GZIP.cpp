#include "resources/GZIP.h"

#include <algorithm>

#include "platform/values/Inflate.h"

namespace vorn::resources {

namespace {
constexpr std::size_t kTrailer = 8;
// DEFLATE cannot expand by more than about 1032:1; a trailer that claims more
// is not trusted as the size of the first output buffer.
constexpr std::size_t kMaxRatio = 1032;

std::uint8_t byteAt(platform::ByteArray& b) {
  // A header cut short is a decompression failure like any other.
  if (b.bytesAvailable() < 1) throw GZIPError();
  return b.readUnsignedByte();
}

void skipPast(platform::ByteArray& b, std::size_t n) {
  if (b.bytesAvailable() < n) throw GZIPError();
  b.setPosition(b.position() + n);
}

void skipZeroTerminated(platform::ByteArray& b) {
  while (byteAt(b) != 0) {
  }
}
}  // namespace

bool GZIP::check(platform::ByteArray& bytes) {
  bytes.setPosition(0);
  if (bytes.readUnsignedByte() != 31) return false;
  return bytes.readUnsignedByte() == 139;
}

platform::ByteArray GZIP::decompress(platform::ByteArray& bytes, std::size_t maxOutput) {
  bytes.setPosition(0);
  std::uint8_t id1 = byteAt(bytes);
  std::uint8_t id2 = byteAt(bytes);
  if (id1 != 31 || id2 != 139) throw GZIPError();
  if (byteAt(bytes) != 8) throw GZIPError();
  std::uint8_t flags = byteAt(bytes);
  skipPast(bytes, 4 + 1 + 1);  // MTIME, XFL, OS
  if (flags & RESERVED) throw GZIPError();
  if (flags & FEXTRA) {
    std::uint16_t xlen = byteAt(bytes);
    xlen = static_cast<std::uint16_t>(xlen | byteAt(bytes) << 8);
    skipPast(bytes, xlen);
  }
  if (flags & FNAME) skipZeroTerminated(bytes);
  if (flags & FCOMMENT) skipZeroTerminated(bytes);
  if (flags & FHCRC) skipPast(bytes, 2);

  if (bytes.bytesAvailable() < kTrailer) throw GZIPError();
  std::size_t start = bytes.position();
  std::size_t compressed = bytes.length() - kTrailer - start;
  const std::uint8_t* t = bytes.data() + bytes.length() - kTrailer;
  std::uint32_t isize = std::uint32_t(t[4]) | std::uint32_t(t[5]) << 8 | std::uint32_t(t[6]) << 16 |
                        std::uint32_t(t[7]) << 24;
  std::size_t hint = std::min<std::size_t>({isize, compressed * kMaxRatio + 64, maxOutput});

  platform::InflateResult inflated;
  try {
    inflated = platform::inflateRaw({bytes.data() + start, compressed}, hint, maxOutput);
  } catch (const platform::InflateError&) {
    throw GZIPError();
  }
  bytes.setPosition(bytes.length());  // CRC32 and ISIZE taken, not verified
  return platform::ByteArray(std::move(inflated.bytes));
}

}  // namespace vorn::resources
