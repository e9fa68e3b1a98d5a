/*
 * Checks that URLStream hands out bytes while a transfer is still running, unlike a loader that
 * offers its body at the end. Tests script the pieces, turn the loop, and compare the recorder's
 * log with bytesAvailable() and with what the read calls return. They cover reads that cross piece
 * boundaries, reads that are refused, closing or destroying the stream from its own listener, and
 * what stays readable after an error. The last two tests cover the limit on unread bytes, where
 * the transfer pauses until the reader takes some or asks for a larger amount with awaiting().
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/net/URLStream.h"
#include "platform/testing/ScriptedHttpTransport.h"
#include "platform/values/ByteArray.h"
#include "support/NetRecorder.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using vorn::platform::testing::ScriptedHttpTransport;
using vorn::test::NetRecorder;
using Answer = ScriptedHttpTransport::Answer;
using Lines = std::vector<std::string>;

namespace {

class URLStreamTest : public vorn::test::LoopTest {
 protected:
  ScriptedHttpTransport http;
};

}  // namespace

TEST_F(URLStreamTest, BytesAreReadableAsSoonAsTheirProgressArrives) {
  http.on("http://h/t", Answer::pieces({"abc", "defg", "h"}, 10));
  URLStream stream;
  NetRecorder r(stream);
  std::vector<std::size_t> availableAtProgress;
  auto h = stream.listen(ProgressEvent::PROGRESS, [&](Event&) { availableAtProgress.push_back(stream.bytesAvailable()); });
  stream.load(URLRequest("http://h/t"));
  EXPECT_TRUE(stream.connected());
  loop.advance(0);
  EXPECT_EQ(r.log, (Lines{"open"}));
  EXPECT_EQ(stream.bytesAvailable(), 0u);
  loop.advance(10);
  // Taking 2 of the 3 bytes between two notices leaves "c" behind, which shifts the counts seen by
  // the later listeners.
  EXPECT_EQ(stream.readUTFBytes(2), "ab");
  loop.advance(20);
  EXPECT_EQ(r.log, (Lines{"open", "progress 3/8", "progress 7/8", "progress 8/8", "complete"}));
  // The counts are what is unread and not what has arrived: 3, then 3 - 2 + 4 = 5, then 5 + 1 = 6.
  EXPECT_EQ(availableAtProgress, (std::vector<std::size_t>{3, 5, 6}));
  EXPECT_FALSE(stream.connected());
  // What arrived stays readable after completion, across chunk boundaries.
  EXPECT_EQ(stream.bytesAvailable(), 6u);
  EXPECT_EQ(stream.readUnsignedByte(), 'c');
  // After 'c' this passes over "de", so the remaining "fgh" spans the second and third pieces.
  stream.skip(2);
  std::uint8_t raw[3];
  // The buffer holds 3 bytes, so the refusal has to come before anything is copied.
  EXPECT_THROW(stream.readRaw(raw, 4), EndOfDataError);
  EXPECT_EQ(stream.bytesAvailable(), 3u);  // a refused read takes nothing
  stream.readRaw(raw, 3);
  EXPECT_EQ(std::string(raw, raw + 3), "fgh");
  EXPECT_EQ(stream.bytesAvailable(), 0u);
  EXPECT_THROW(stream.readByte(), EndOfDataError);
}

TEST_F(URLStreamTest, ReadBytesWritesAtTheOffsetAndGrowsTheTarget) {
  http.on("http://h/t", Answer::pieces({"0123", "4567", "89"}));
  URLStream stream;
  stream.load(URLRequest("http://h/t"));
  loop.advance(0);
  ASSERT_EQ(stream.bytesAvailable(), 10u);

  ByteArray target(std::string_view("xxxxxx"));
  target.setPosition(1);
  // Writing 6 bytes at offset 2 ends at 8 in a target of 6. The bytes are "0123" from the first
  // piece and "45" from the second.
  stream.readBytes(target, 2, 6);  // overwrites 4 bytes, appends 2, across two chunks
  EXPECT_EQ(target.toString(), "xx012345");
  EXPECT_EQ(target.position(), 1u);  // the target's position is not ours to move

  ByteArray gap;
  stream.readBytes(gap, 3, 1);  // zero-filled up to the offset
  // The literal is split because "\06" would be read as one octal escape instead of a zero byte
  // followed by the digit 6.
  EXPECT_EQ(gap.toString(), std::string("\0\0\0" "6", 4));

  // 6 and then 1 of the 10 bytes are gone, so 3 are left and a read of 4 is refused. The read of
  // the rest below still finds all 3.
  EXPECT_THROW(stream.readBytes(gap, 0, 4), EndOfDataError);
  ByteArray rest;
  stream.readBytes(rest);  // length 0: everything available
  EXPECT_EQ(rest.toString(), "789");
  stream.readBytes(rest);  // nothing left: nothing changes
  EXPECT_EQ(rest.toString(), "789");
}

TEST_F(URLStreamTest, CloseFromAProgressListenerDropsTheBytesAndEndsTheStream) {
  http.on("http://h/t", Answer::pieces({"ab", "cd"}, 5));
  URLStream stream;
  NetRecorder r(stream);
  // close() discards the 2 bytes that have just arrived, and the piece due at 10 is never
  // reported.
  auto h = stream.listen(ProgressEvent::PROGRESS, [&](Event&) { stream.close(); });
  stream.load(URLRequest("http://h/t"));
  loop.advance(100);
  EXPECT_EQ(r.log, (Lines{"open", "progress 2/4"}));
  EXPECT_FALSE(stream.connected());
  EXPECT_EQ(stream.bytesAvailable(), 0u);
  EXPECT_EQ(http.activeTransfers(), 0u);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(URLStreamTest, ErrorsEndTheStreamButKeepWhatArrived) {
  http.on("http://h/cut", Answer::cutShort("12345", 100));
  http.on("http://h/gone", Answer::withStatus(410));
  URLStream stream;
  NetRecorder r(stream);
  stream.load(URLRequest("http://h/cut"));
  loop.advance(0);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].errorID, 2032);
  EXPECT_EQ(r.log.front(), "open");
  EXPECT_FALSE(stream.connected());
  // URLLoader empties its data after such a failure; the stream keeps the 5 bytes, since its
  // reader may already have used part of them.
  EXPECT_EQ(stream.bytesAvailable(), 5u);

  stream.load(URLRequest("http://h/gone"));  // a new load drops the old bytes
  // The old bytes go inside load() itself, before the loop turns.
  EXPECT_EQ(stream.bytesAvailable(), 0u);
  loop.advance(0);
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[1].type(), "ioError");
  EXPECT_EQ(r.errors[1].errorID, 410);
}

TEST_F(URLStreamTest, StreamDestroyedInsideItsNoticeStopsEverything) {
  http.on("http://h/t", Answer::pieces({"ab", "cd"}, 5));
  auto stream = std::make_unique<URLStream>();
  int progress = 0;
  // The stream is destroyed while it is dispatching. The count stays at 1 because the second
  // piece, due at 10, has no stream to go to.
  stream->addEventListener(ProgressEvent::PROGRESS, [&](Event&) {
    ++progress;
    stream.reset();
  });
  stream->load(URLRequest("http://h/t"));
  loop.advance(100);
  EXPECT_EQ(progress, 1);
  EXPECT_EQ(http.activeTransfers(), 0u);
}

TEST_F(URLStreamTest, AStalledStreamWaitsForeverUntilClosed) {
  http.on("http://h/t", Answer::pieces({"ab"}).stalling());
  URLStream stream;
  NetRecorder r(stream);
  stream.load(URLRequest("http://h/t"));
  loop.advance(600000);
  // Both bytes are there, yet no "complete" follows: completion depends on the transfer ending and
  // not on the byte count reaching the total.
  EXPECT_EQ(r.log, (Lines{"open", "progress 2/2"}));
  EXPECT_TRUE(stream.connected());
  stream.close();
  EXPECT_EQ(http.activeTransfers(), 0u);
}

TEST_F(URLStreamTest, StreamsAStorageFile) {
  vorn::test::TempDir dir;
  auto saved = FileSystem::storageRoot();
  FileSystem::setStorageRoot(dir.path());
  vorn::test::writeFile(dir / "bundle.tar", std::string(70000, 't'));
  URLStream stream;
  NetRecorder r(stream);
  stream.load(URLRequest("app-storage:/bundle.tar"));
  loop.drain();
  // The root is put back before the checks and before the directory is destroyed, so later tests
  // do not see a path that is gone.
  FileSystem::setStorageRoot(saved);
  EXPECT_EQ(r.log, (Lines{"open", "progress 70000/70000", "complete"}));
  EXPECT_EQ(stream.bytesAvailable(), 70000u);
}

TEST_F(URLStreamTest, AStreamNobodyReadsHoldsThePeerBackAndLetsItGoAsItIsRead) {
  const std::size_t piece = 100 * 1000;
  std::vector<std::string> pieces;
  std::string body;
  for (int i = 0; i < 40; ++i) {
    // Neighbouring pieces use different letters, so a lost, repeated or swapped piece shows up in
    // the final comparison.
    pieces.push_back(std::string(piece, static_cast<char>('a' + i % 26)));
    body += pieces.back();
  }
  http.on("http://h/t", Answer::pieces(pieces));
  URLStream stream;
  NetRecorder r(stream);
  stream.load(URLRequest("http://h/t"));
  loop.advance(100);
  // Up to the bound and not a piece more; the rest waits at the transport.
  const std::size_t held = URLStream::MAX_UNREAD / piece * piece;
  // held is the bound rounded down to whole pieces. If the bound were 250000, it would be 200000.
  EXPECT_EQ(stream.bytesAvailable(), held);
  EXPECT_TRUE(stream.heldBack());
  EXPECT_TRUE(stream.connected());
  // rfind() with position 0 tests whether the line starts with "progress".
  EXPECT_EQ(r.log.back().rfind("progress", 0), 0u) << "not complete";

  // Read down to half of the bound: the transfer goes on, to the bound again.
  std::string got = stream.readUTFBytes(held - URLStream::MAX_UNREAD / 2 / piece * piece);
  // The read above leaves half of the bound, rounded down to whole pieces. With a bound of 250000
  // that keeps 100000 of the 200000 held bytes, and one more piece then fits.
  loop.advance(0);
  EXPECT_EQ(stream.bytesAvailable(), held);
  // Both conditions are needed: the stream may be empty while the transfer still runs, and it may
  // be closed while bytes are still unread.
  while (stream.connected() || stream.bytesAvailable()) {
    // 250000 is not a multiple of the piece size, so reads also end in the middle of a piece. The
    // explicit type is needed because the two arguments of min() differ in type.
    got += stream.readUTFBytes(std::min<std::size_t>(stream.bytesAvailable(), 250 * 1000));
    loop.advance(0);
  }
  EXPECT_EQ(got, body);
  EXPECT_EQ(r.log.back(), "complete");
  EXPECT_EQ(http.activeTransfers(), 0u);
}

TEST_F(URLStreamTest, AReaderWaitingForMoreThanTheBoundLetsAllOfItIn) {
  std::vector<std::string> pieces(8, std::string(512 * 1024, 'z'));
  http.on("http://h/t", Answer::pieces(pieces));
  URLStream stream;
  const std::size_t want = 3 * 1024 * 1024;
  // The amount is announced at "open", before the first piece, so that the transfer is not held
  // back at the usual bound.
  auto h = stream.listen(Event::OPEN, [&](Event&) { stream.awaiting(want); });
  stream.load(URLRequest("http://h/t"));
  loop.advance(0);
  // The whole read is there, and no more than the bound beyond it.
  EXPECT_GE(stream.bytesAvailable(), want);
  EXPECT_LE(stream.bytesAvailable(), want + URLStream::MAX_UNREAD);
  ByteArray entry;
  stream.readBytes(entry, 0, want);
  EXPECT_EQ(entry.toString(), std::string(want, 'z'));
  // The rest comes as it is read.
  std::size_t rest = 0;
  do {
    loop.advance(0);
    const std::size_t n = stream.bytesAvailable();
    // The allowance of one piece covers a piece that is let in while the unread bytes are still
    // below the bound.
    EXPECT_LE(n, URLStream::MAX_UNREAD + 512 * 1024);
    ByteArray more;
    // An empty stream is skipped because a length of 0 asks readBytes() for everything available
    // and not for nothing.
    if (n) stream.readBytes(more, 0, n);
    rest += n;
  } while (stream.connected() || stream.bytesAvailable());
  // 8 pieces of 524288 bytes make 4194304; less the 3145728 already read, 1048576 must come
  // through this loop.
  EXPECT_EQ(rest, 8 * 512 * 1024 - want);
}
