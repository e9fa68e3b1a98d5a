/*
 * Queues appended pieces and serves reads across their borders; each way of reading ends in
 * take(), which frees a piece once it is used up.
 */
#include "resources/tar/ChunkedByteSource.h"

#include <algorithm>
#include <cstring>

#include "platform/values/ByteArray.h"

namespace vorn::resources {

void ChunkedByteSource::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  append(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void ChunkedByteSource::append(std::vector<std::uint8_t>&& bytes) {
  if (bytes.empty()) return;
  available_ += bytes.size();
  loaded_ += bytes.size();
  chunks_.push_back(std::move(bytes));
}

void ChunkedByteSource::take(std::uint8_t* out, std::size_t length) {
  // Checked before anything moves, so a failed read leaves the source unchanged.
  if (length > available_) throw platform::EndOfDataError();
  available_ -= length;
  while (length) {
    auto& front = chunks_.front();
    // With pieces of 3 and 5 bytes, taking 4 copies 3, frees the first piece, then copies 1 and
    // leaves frontOffset_ at 1.
    std::size_t n = std::min(length, front.size() - frontOffset_);
    if (out) {
      std::memcpy(out, front.data() + frontOffset_, n);
      out += n;
    }
    frontOffset_ += n;
    length -= n;
    if (frontOffset_ == front.size()) {
      chunks_.pop_front();
      frontOffset_ = 0;
    }
  }
}

void ChunkedByteSource::readRaw(std::uint8_t* out, std::size_t length) { take(out, length); }

void ChunkedByteSource::skip(std::size_t length) { take(nullptr, length); }

void ChunkedByteSource::readBytes(platform::ByteArray& target, std::size_t offset, std::size_t length) {
  if (length == 0) length = available_;
  // Tested ahead of the resize, so the target does not grow for bytes that are not there.
  if (length > available_) throw platform::EndOfDataError();
  auto& out = target.bytes();
  if (out.size() < offset + length) out.resize(offset + length);
  take(out.data() + offset, length);
}

}  // namespace vorn::resources
