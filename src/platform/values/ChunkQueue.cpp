#include "platform/values/ChunkQueue.h"

#include <algorithm>
#include <cstring>

#include "platform/values/ByteArray.h"

namespace vorn::platform {

namespace {
// An announced read is gathered in a buffer that grows as its bytes arrive
// past this much, so that a size read from outside input cannot make the
// queue claim gigabytes before a single byte of them is there.
constexpr std::size_t kReserveAtOnce = std::size_t(64) << 20;
}  // namespace

ChunkQueue::Chunk ChunkQueue::freshBlock() {
  Chunk c;
  if (!spare_.empty()) {
    c.bytes = std::move(spare_.back());
    spare_.pop_back();
  } else {
    c.bytes.reserve(BLOCK_SIZE);
  }
  c.limit = BLOCK_SIZE;
  return c;
}

void ChunkQueue::release(Chunk&& chunk) {
  if (chunk.assembled || chunk.bytes.capacity() != BLOCK_SIZE || spare_.size() >= KEEP_BLOCKS) return;
  chunk.bytes.clear();
  spare_.push_back(std::move(chunk.bytes));
}

void ChunkQueue::append(std::span<const std::uint8_t> bytes) {
  const std::size_t total = bytes.size();
  while (!bytes.empty()) {
    if (chunks_.empty() || chunks_.back().bytes.size() >= chunks_.back().limit) chunks_.push_back(freshBlock());
    Chunk& back = chunks_.back();
    const std::size_t n = std::min(bytes.size(), back.limit - back.bytes.size());
    if (back.bytes.capacity() < back.bytes.size() + n)
      back.bytes.reserve(std::min(back.limit, std::max(back.bytes.size() + n, back.bytes.capacity() * 2)));
    back.bytes.insert(back.bytes.end(), bytes.data(), bytes.data() + n);
    bytes = bytes.subspan(n);
  }
  available_ += total;
  loaded_ += total;
}

void ChunkQueue::clear() {
  while (!chunks_.empty()) {
    release(std::move(chunks_.front()));
    chunks_.pop_front();
  }
  frontOffset_ = 0;
  available_ = 0;
  awaited_ = 0;
}

void ChunkQueue::take(std::uint8_t* out, std::size_t length) {
  if (length > available_) throw EndOfDataError();
  if (length) awaited_ = 0;
  available_ -= length;
  while (length) {
    Chunk& front = chunks_.front();
    const std::size_t n = std::min(length, front.bytes.size() - frontOffset_);
    if (out) {
      std::memcpy(out, front.bytes.data() + frontOffset_, n);
      out += n;
    }
    frontOffset_ += n;
    length -= n;
    // A chunk still filling up stays, however far it has been read.
    if (frontOffset_ == front.bytes.size() && front.bytes.size() >= front.limit) {
      release(std::move(front));
      chunks_.pop_front();
      frontOffset_ = 0;
    }
  }
}

void ChunkQueue::readRaw(std::uint8_t* out, std::size_t length) { take(out, length); }

void ChunkQueue::skip(std::size_t length) { take(nullptr, length); }

void ChunkQueue::readBytes(ByteArray& target, std::size_t offset, std::size_t length) {
  if (length == 0) length = available_;
  if (length > available_) throw EndOfDataError();
  auto& out = target.bytes();
  if (length && offset == 0 && out.empty() && frontOffset_ == 0 && chunks_.front().assembled &&
      chunks_.front().bytes.size() == length) {
    // The announced read, gathered already: the target takes the buffer.
    out.swap(chunks_.front().bytes);
    chunks_.pop_front();
    available_ -= length;
    awaited_ = 0;
    return;
  }
  if (offset == out.size()) {
    // Appended piece by piece: never zero-filled first, and grown at most
    // geometrically.
    if (out.capacity() < offset + length) out.reserve(std::max(offset + length, out.capacity() * 2));
    if (length) awaited_ = 0;
    available_ -= length;
    while (length) {
      Chunk& front = chunks_.front();
      const std::size_t n = std::min(length, front.bytes.size() - frontOffset_);
      out.insert(out.end(), front.bytes.data() + frontOffset_, front.bytes.data() + frontOffset_ + n);
      frontOffset_ += n;
      length -= n;
      if (frontOffset_ == front.bytes.size() && front.bytes.size() >= front.limit) {
        release(std::move(front));
        chunks_.pop_front();
        frontOffset_ = 0;
      }
    }
    return;
  }
  if (out.size() < offset + length) out.resize(offset + length);
  take(out.data() + offset, length);
}

void ChunkQueue::awaiting(std::size_t length) {
  awaited_ = length;
  if (length < ASSEMBLE_FROM || available_ >= length) return;
  if (!chunks_.empty() && frontOffset_ == 0 && chunks_.front().assembled && chunks_.front().limit == length) return;
  // What has arrived of the read moves into its own buffer; the rest of it
  // is appended straight there.
  Chunk c;
  c.assembled = true;
  c.limit = length;
  c.bytes.reserve(std::min(length, std::max(kReserveAtOnce, available_)));
  const std::size_t have = available_;
  c.bytes.resize(have);
  take(c.bytes.data(), have);
  clear();
  awaited_ = length;
  chunks_.push_back(std::move(c));
  available_ = have;
}

std::size_t ChunkQueue::bytesHeld() const {
  std::size_t n = 0;
  for (const auto& c : chunks_) n += c.bytes.capacity();
  for (const auto& s : spare_) n += s.capacity();
  return n;
}

}  // namespace vorn::platform
