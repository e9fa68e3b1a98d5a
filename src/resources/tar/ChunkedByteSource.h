#pragma once
// A byte source that grows as pieces are appended: what the tools, tests and
// benchmarks feed the streaming parser through, in the way a network stream
// delivers its response. Taken bytes are released piece by piece.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "platform/values/ByteSource.h"

namespace vorn::resources {

class ChunkedByteSource : public platform::ByteSource {
 public:
  void append(std::span<const std::uint8_t> bytes);
  void append(std::vector<std::uint8_t>&& bytes);

  std::size_t bytesAvailable() const override { return available_; }
  void readBytes(platform::ByteArray& target, std::size_t offset = 0, std::size_t length = 0) override;
  void readRaw(std::uint8_t* out, std::size_t length) override;
  void skip(std::size_t length) override;

  // Bytes appended so far, taken or not.
  std::uint64_t bytesLoaded() const { return loaded_; }

 private:
  // Copies (out non-null) or drops length bytes from the front.
  void take(std::uint8_t* out, std::size_t length);

  std::deque<std::vector<std::uint8_t>> chunks_;
  std::size_t frontOffset_ = 0;
  std::size_t available_ = 0;
  std::uint64_t loaded_ = 0;
};

}  // namespace vorn::resources
