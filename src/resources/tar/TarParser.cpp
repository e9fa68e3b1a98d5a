#include "resources/tar/TarParser.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/values/ByteArray.h"

namespace vorn::resources {

namespace {
constexpr std::size_t kBlockSize = 512;
// Header bytes between the name and the size field (mode, owner, group), and
// after the size field up to the end of the block.
constexpr std::size_t kBeforeSize = 24;
constexpr std::size_t kAfterSize = kBlockSize - TarParser::NAME_LENGTH - kBeforeSize - TarParser::SIZE_FIELD_LENGTH;

std::int32_t octalValue(const std::uint8_t* p, std::size_t n) {
  // Unsigned arithmetic gives the wrap-around of a 32-bit int without the
  // undefined behaviour of signed overflow.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t c = p[i];
    if (c == 0) break;
    if (c == ' ') continue;
    if (c < '0' || c > '7') return 0;
    value = value * 8u + std::uint32_t(c - '0');
  }
  return static_cast<std::int32_t>(value);
}
}  // namespace

TarParser::TarParser(std::shared_ptr<platform::ByteSource> bytes) : bytes_(std::move(bytes)) {}

TarParser::~TarParser() = default;

void TarParser::readHeader(Header& header) {
  bytes_->readRaw(header.name.data(), NAME_LENGTH);
  header.end = header.name[0] == 0;
  header.size = 0;
  if (header.end) return;
  bytes_->skip(kBeforeSize);
  std::uint8_t field[SIZE_FIELD_LENGTH];
  bytes_->readRaw(field, SIZE_FIELD_LENGTH);
  header.size = static_cast<std::uint32_t>(octalValue(field, SIZE_FIELD_LENGTH));
  bytes_->skip(kAfterSize);
}

std::shared_ptr<TarFile> TarParser::makeFile(const Header& header) {
  const char* raw = reinterpret_cast<const char*>(header.name.data());
  const void* nul = std::memchr(raw, 0, NAME_LENGTH);
  std::string_view name(raw, nul ? static_cast<const char*>(nul) - raw : NAME_LENGTH);
  // Resource names are ASCII as a rule; only the others need the decoder,
  // which is the costliest part of a header.
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
  auto file = std::make_shared<TarFile>(ascii ? std::string(name) : platform::decodeUtf8(name));
  file->size = header.size;
  return file;
}

std::shared_ptr<TarFile> TarParser::readFileHeader() {
  Header h;
  readHeader(h);
  return h.end ? nullptr : makeFile(h);
}

std::uint32_t TarParser::getPad(std::uint32_t size) {
  return static_cast<std::uint32_t>((kBlockSize - size % kBlockSize) % kBlockSize);
}

void TarParser::skipBytes(std::size_t size) { bytes_->skip(size); }

std::int32_t TarParser::parseOctal(std::size_t size) {
  if (size <= 64) {
    std::uint8_t field[64];
    bytes_->readRaw(field, size);
    return octalValue(field, size);
  }
  std::vector<std::uint8_t> field(size);
  bytes_->readRaw(field.data(), size);
  return octalValue(field.data(), size);
}

void TarParser::read() {
  files_.clear();
  Header h;
  for (;;) {
    readHeader(h);
    if (h.end) return;
    if (h.size == 0) continue;
    // A damaged size field can claim gigabytes; fail before allocating them.
    if (h.size > bytes_->bytesAvailable()) throw platform::EndOfDataError();
    auto file = makeFile(h);
    bytes_->readBytes(file->data, 0, file->size);
    files_.push_back(std::move(file));
    if (auto pad = getPad(h.size)) skipBytes(pad);
  }
}

}  // namespace vorn::resources
