// The one queue of arriving bytes (URLStream's buffer, and what tools and
// tests feed parsers through): order across pieces and blocks, reads that
// ask for too much, reuse of read blocks, and announced large reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/values/ByteArray.h"
#include "platform/values/ChunkQueue.h"

using vorn::platform::ByteArray;
using vorn::platform::ChunkQueue;
using vorn::platform::EndOfDataError;

namespace {

// Makes repeatable bytes with a xorshift generator: the same n and seed give the same bytes, so
// tests call it again to get the expected value. The + 1 gives seed 0 a non-zero state; from zero
// the shifts would yield nothing but zeros.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return v;
}

// Appends the half-open range [from, to) in pieces, the last one cut short if needed. piece must
// not be 0, or the loop would not advance.
void appendPieces(ChunkQueue& q, const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to,
                  std::size_t piece) {
  for (std::size_t at = from; at < to; at += piece)
    q.append(std::span<const std::uint8_t>(bytes.data() + at, std::min(piece, to - at)));
}

}  // namespace

TEST(ChunkQueue, PiecesOfAnySizeReadBackInOrderWhateverWayTheyAreRead) {
  const auto bytes = pattern(3u << 20, 1);
  // A fixed seed makes the sequence of sizes and read kinds the same on each run, so a failure can
  // be repeated.
  std::mt19937 rng(7);
  ChunkQueue q;
  std::size_t in = 0, out = 0;
  std::size_t maxHeld = 0, maxUnread = 0;
  while (out < bytes.size()) {
    // Up to 200 kB arrive, then a read of some kind takes up to what is there.
    if (in < bytes.size()) {
      // At least 1 byte arrives per turn, and never more than is left of the source.
      const std::size_t n = std::min<std::size_t>(1 + rng() % 200000, bytes.size() - in);
      q.append(std::span<const std::uint8_t>(bytes.data() + in, n));
      in += n;
    }
    ASSERT_EQ(q.bytesAvailable(), in - out);
    maxUnread = std::max(maxUnread, q.bytesAvailable());
    // n is at least 1, because something is unread as long as out is short of the end. That
    // matters for readBytes, where a length of 0 means everything there.
    const std::size_t n = std::min<std::size_t>(1 + rng() % 150000, q.bytesAvailable());
    switch (rng() % 3) {
      case 0: {
        std::vector<std::uint8_t> raw(n);
        q.readRaw(raw.data(), n);
        ASSERT_TRUE(std::equal(raw.begin(), raw.end(), bytes.begin() + static_cast<std::ptrdiff_t>(out)));
        break;
      }
      case 1: {
        // Four bytes already in the target put the read at its end, so the queue's bytes must
        // start at index 4.
        ByteArray target(std::string_view("head"));
        q.readBytes(target, 4, n);
        ASSERT_EQ(target.length(), 4 + n);
        ASSERT_TRUE(std::equal(target.bytes().begin() + 4, target.bytes().end(),
                               bytes.begin() + static_cast<std::ptrdiff_t>(out)));
        break;
      }
      default:
        q.skip(n);
    }
    out += n;
    maxHeld = std::max(maxHeld, q.bytesHeld());
  }
  // The loaded count covers all that was appended and does not fall as bytes are read.
  EXPECT_EQ(q.bytesLoaded(), bytes.size());
  // What is held follows what waits to be read, not what went through: the
  // blocks of the unread bytes (two of them partly), and a few read ones
  // kept to be taken again.
  ASSERT_LT(maxUnread, bytes.size() / 2);
  // The assertion before this gives the bound its force: had most of the data been waiting at
  // once, a queue that released nothing could meet it too.
  EXPECT_LE(maxHeld, (maxUnread / ChunkQueue::BLOCK_SIZE + 2 + ChunkQueue::KEEP_BLOCKS) * ChunkQueue::BLOCK_SIZE);
}

TEST(ChunkQueue, AReadOfMoreThanIsThereTakesNothing) {
  ChunkQueue q;
  q.append(pattern(10, 2));
  std::uint8_t raw[11];
  ByteArray target;
  // Eleven bytes are asked of ten. Each refused read must leave the queue whole, since the later
  // readBytes expects all ten from the first one on.
  EXPECT_THROW(q.readRaw(raw, 11), EndOfDataError);
  EXPECT_THROW(q.readBytes(target, 0, 11), EndOfDataError);
  EXPECT_THROW(q.skip(11), EndOfDataError);
  EXPECT_EQ(q.bytesAvailable(), 10u);
  q.readBytes(target);  // length 0: everything there
  EXPECT_EQ(target.bytes(), pattern(10, 2));
  q.readBytes(target);  // nothing there: nothing changes
  EXPECT_EQ(target.length(), 10u);
}

TEST(ChunkQueue, AnAnnouncedLargeReadIsGatheredWholeAndWhatFollowsStaysInOrder) {
  const std::size_t entry = 300000;
  const auto bytes = pattern(1000 + entry + 100000, 3);
  struct Case {
    const char* how;
    std::size_t piece;
  };
  // Each case reads the announced entry in another way. The piece size sets how the bytes arrive,
  // down to one at a time for the raw reads.
  for (const Case c : {Case{"readBytes into an empty buffer", 7000}, Case{"readBytes at an offset", 7000},
                       Case{"a smaller read first", 65536}, Case{"raw reads", 1}}) {
    SCOPED_TRACE(c.how);
    ChunkQueue q;
    // These 1000 bytes are read away first, so the entry does not begin with the first byte the
    // queue received.
    appendPieces(q, bytes, 0, 1000, 100);
    q.skip(1000);
    appendPieces(q, bytes, 1000, 1500, 500);
    // The announced length counts from the next unread byte and includes the 500 bytes of the
    // entry already there; awaited still gives the full 300000.
    q.awaiting(entry);
    EXPECT_EQ(q.awaited(), entry);
    appendPieces(q, bytes, 1500, bytes.size(), c.piece);
    ASSERT_EQ(q.bytesAvailable(), entry + 100000);
    std::vector<std::uint8_t> got;
    // As a std::string, so that == compares text and not pointers. The branches repeat the labels
    // of the table; a label changed in one place only would fall through to the raw reads.
    const std::string how = c.how;
    if (how == "readBytes into an empty buffer") {
      ByteArray target;
      q.readBytes(target, 0, entry);
      got = target.bytes();
    } else if (how == "readBytes at an offset") {
      ByteArray target(std::string_view("xy"));
      q.readBytes(target, 2, entry);
      got.assign(target.bytes().begin() + 2, target.bytes().end());
    } else if (how == "a smaller read first") {
      got.resize(entry);
      // Ten bytes already end the announcement, and the other 299990 must still follow in order.
      q.readRaw(got.data(), 10);
      q.readRaw(got.data() + 10, entry - 10);
    } else {
      got.resize(entry);
      // 73 full reads of 4096 bytes and a last one of 992.
      for (std::size_t i = 0; i < entry; i += 4096) q.readRaw(got.data() + i, std::min<std::size_t>(4096, entry - i));
    }
    EXPECT_EQ(q.awaited(), 0u) << "a read ends what was said";
    EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 1000));
    // What remains is the 100000 bytes that arrived behind the entry, starting at 301000 in the
    // source.
    std::vector<std::uint8_t> rest(q.bytesAvailable());
    q.readRaw(rest.data(), rest.size());
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), bytes.begin() + 1000 + static_cast<std::ptrdiff_t>(entry)));
  }
}
