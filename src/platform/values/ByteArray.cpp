/*
 * Reads and writes bytes at a moving position in a growable buffer, and decodes UTF-8 leniently.
 * The ByteSource helpers are built on readRaw, so a source supplies that one primitive and gets
 * them all. ByteArray's readRaw checks the remaining length before it copies, so a read that
 * throws EndOfDataError leaves the position unmoved.
 */
#include "platform/values/ByteArray.h"

#include <cstring>

namespace vorn::platform {

std::int8_t ByteSource::readByte() { return static_cast<std::int8_t>(readUnsignedByte()); }

std::uint8_t ByteSource::readUnsignedByte() {
  std::uint8_t b;
  readRaw(&b, 1);
  return b;
}

std::string ByteSource::readUTFBytes(std::size_t length) {
  std::string raw(length, '\0');
  if (length) readRaw(reinterpret_cast<std::uint8_t*>(raw.data()), length);
  // The full length is consumed even when decoding stops early at a zero byte, so padded
  // fixed-size fields leave the position just behind them.
  return decodeUtf8(raw);
}

// Discards data in chunks, so a failure part way keeps the earlier ones consumed: skipping 5000
// bytes of a ByteArray holding 4500 takes 4096, then throws.
void ByteSource::skip(std::size_t length) {
  std::uint8_t buf[4096];
  while (length) {
    std::size_t n = std::min(length, sizeof buf);
    readRaw(buf, n);
    length -= n;
  }
}

void ByteArray::setLength(std::size_t n) {
  bytes_.resize(n);
  if (position_ > n) position_ = n;
}

void ByteArray::readRaw(std::uint8_t* out, std::size_t length) {
  if (length > bytesAvailable()) throw EndOfDataError();
  if (length) std::memcpy(out, bytes_.data() + position_, length);
  position_ += length;
}

void ByteArray::readBytes(ByteArray& target, std::size_t offset, std::size_t length) {
  // Zero means everything that is left, not nothing.
  if (length == 0) length = bytesAvailable();
  if (length > bytesAvailable()) throw EndOfDataError();
  // The target only grows, any gap before offset is zero-filled, and its own position does not
  // move.
  if (target.bytes_.size() < offset + length) target.bytes_.resize(offset + length);
  if (length) std::memcpy(target.bytes_.data() + offset, bytes_.data() + position_, length);
  position_ += length;
}

std::uint16_t ByteArray::readUnsignedShort() {
  std::uint8_t b[2];
  readRaw(b, 2);
  // Bytes 12 34 (hex) give 0x1234 in big endian and 0x3412 otherwise.
  return endian == Endian::Big ? std::uint16_t(b[0] << 8 | b[1]) : std::uint16_t(b[1] << 8 | b[0]);
}

std::uint32_t ByteArray::readUnsignedInt() {
  std::uint8_t b[4];
  readRaw(b, 4);
  if (endian == Endian::Big) return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
  return std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
}

void ByteArray::writeBytes(std::span<const std::uint8_t> bytes) {
  // Overwrites in place and grows the buffer only for the part past its end.
  if (position_ + bytes.size() > bytes_.size()) bytes_.resize(position_ + bytes.size());
  if (!bytes.empty()) std::memcpy(bytes_.data() + position_, bytes.data(), bytes.size());
  position_ += bytes.size();
}

void ByteArray::writeBytes(std::string_view text) {
  writeBytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void ByteArray::writeByte(std::uint8_t b) { writeBytes(std::span<const std::uint8_t>(&b, 1)); }

void ByteArray::clear() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  position_ = 0;
}

std::string decodeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  static const char kReplacement[] = "\xEF\xBF\xBD";
  while (i < n) {
    unsigned char c = p[i];
    if (c == 0) break;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t len = 0;
    // min is the smallest code point that needs this length; it rejects overlong forms such as E0
    // 80 80, which decodes to 0, below 0x800.
    std::uint32_t cp = 0, min = 0;
    if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = 1;
    for (; j < len && i + j < n; ++j) {
      if ((p[i + j] & 0xC0) != 0x80) break;
      cp = cp << 6 | (p[i + j] & 0x3F);
    }
    // One replacement covers the whole bad sequence: for E2 82 41, j stops at 2 and the "A" is
    // still decoded next.
    if (j < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += kReplacement;
      i += j;  // resynchronise at the first byte that is not a continuation
      continue;
    }
    out.append(reinterpret_cast<const char*>(p + i), len);
    i += len;
  }
  return out;
}

}  // namespace vorn::platform
