#pragma once
// Bytes in memory with a read position, in the manner of the runtime's byte
// arrays: reads move the position and fail with EndOfDataError past the end.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/values/ByteSource.h"

namespace vorn::platform {

enum class Endian { Big, Little };

class ByteArray : public ByteSource {
 public:
  ByteArray() = default;
  explicit ByteArray(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  explicit ByteArray(std::string_view text) : bytes_(text.begin(), text.end()) {}

  std::size_t length() const { return bytes_.size(); }
  void setLength(std::size_t n);
  std::size_t position() const { return position_; }
  void setPosition(std::size_t p) { position_ = p; }
  Endian endian = Endian::Big;

  std::size_t bytesAvailable() const override { return position_ < bytes_.size() ? bytes_.size() - position_ : 0; }
  void readBytes(ByteArray& target, std::size_t offset = 0, std::size_t length = 0) override;
  void readRaw(std::uint8_t* out, std::size_t length) override;
  std::uint16_t readUnsignedShort();
  std::uint32_t readUnsignedInt();

  void writeBytes(std::span<const std::uint8_t> bytes);
  void writeBytes(std::string_view text);
  void writeByte(std::uint8_t b);
  void clear();

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::span<const std::uint8_t> span() const { return bytes_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  std::string toString() const { return std::string(view()); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Decodes UTF-8 the way the runtime does: invalid sequences become U+FFFD,
// the text ends at the first NUL.
std::string decodeUtf8(std::string_view bytes);

}  // namespace vorn::platform
