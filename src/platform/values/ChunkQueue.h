#pragma once
// Bytes that arrive in pieces and are read from the front: the buffer of a
// streamed response (URLStream), and what tools, tests and benchmarks feed a
// streaming parser through. Each byte is copied in once and out once.
//
// Pieces are copied into blocks of BLOCK_SIZE bytes; a block that has been
// read goes back to a small free list and takes the next bytes, so a stream
// of any length costs a few blocks, not an allocation per piece.
//
// A reader that says it waits for a large read (awaiting(n), n of at least
// ASSEMBLE_FROM bytes) gets those n bytes gathered in one buffer of their
// own, and a readBytes() of exactly them into an empty target hands that
// buffer over instead of copying it: a large archive entry is held once,
// not once in the queue and once more in the entry.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "platform/values/ByteSource.h"

namespace vorn::platform {

class ChunkQueue : public ByteSource {
 public:
  static constexpr std::size_t BLOCK_SIZE = 64 * 1024;
  static constexpr std::size_t ASSEMBLE_FROM = 64 * 1024;
  // Read blocks kept for reuse; beyond these a read block is freed.
  static constexpr std::size_t KEEP_BLOCKS = 4;

  ChunkQueue() = default;
  ChunkQueue(ChunkQueue&&) noexcept = default;
  ChunkQueue& operator=(ChunkQueue&&) noexcept = default;

  void append(std::span<const std::uint8_t> bytes);
  void append(const std::uint8_t* data, std::size_t size) { append(std::span<const std::uint8_t>(data, size)); }
  // Drops every byte not read yet (the reuse list stays).
  void clear();

  std::size_t bytesAvailable() const override { return available_; }
  void readBytes(ByteArray& target, std::size_t offset = 0, std::size_t length = 0) override;
  void readRaw(std::uint8_t* out, std::size_t length) override;
  void skip(std::size_t length) override;
  void awaiting(std::size_t length) override;

  // What the reader said it waits for, until it reads again (0: nothing).
  std::size_t awaited() const { return awaited_; }
  // Bytes appended so far, read or not.
  std::uint64_t bytesLoaded() const { return loaded_; }
  // Memory the queue holds: unread bytes' blocks, the reuse list, and the
  // buffer of an announced large read.
  std::size_t bytesHeld() const;

 private:
  struct Chunk {
    std::vector<std::uint8_t> bytes;  // size(): filled so far
    std::size_t limit = 0;            // bytes it takes in all
    bool assembled = false;           // gathers an announced large read
  };
  // Copies (out non-null) or drops length bytes from the front.
  void take(std::uint8_t* out, std::size_t length);
  Chunk freshBlock();
  void release(Chunk&& chunk);

  std::deque<Chunk> chunks_;
  std::vector<std::vector<std::uint8_t>> spare_;
  std::size_t frontOffset_ = 0;
  std::size_t available_ = 0;
  std::size_t awaited_ = 0;
  std::uint64_t loaded_ = 0;
};

}  // namespace vorn::platform
