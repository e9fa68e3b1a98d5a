#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/values/ChunkQueue.h"
#include "resources/tar/StreamTarParser.h"
#include "resources/tar/TarParserEvent.h"
#include "support/TestSupport.h"
#include "TarFixtures.h"

using namespace vorn::resources;
using vorn::platform::ByteArray;
using vorn::platform::ChunkQueue;
using vorn::platform::Event;
using vorn::platform::ListenerHandle;
namespace tar = vorn::test::tar;

namespace {

// What a listener saw, one text per event, content included.
struct Recorder {
  std::vector<std::string> events;
  std::vector<std::shared_ptr<TarFile>> files;
  ListenerHandle onFile, onEnd;

  void attach(StreamTarParser& parser) {
    onFile = parser.listen<TarParserEvent>(TarParserEvent::FILE_PARSED, [this](TarParserEvent& e) {
      files.push_back(e.file());
      events.push_back("file " + e.file()->name + " " + std::to_string(e.file()->size) + " " +
                       e.file()->data.toString());
    });
    onEnd = parser.listen(TarParserEvent::ARCHIVE_PARSED, [this](Event&) { events.push_back("archiveParsed"); });
  }
  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
    return n;
  }
};

// The parser as a download drives it: created on the empty stream, then one
// recursiveRead() per arrival.
struct Feed {
  std::shared_ptr<ChunkQueue> source = std::make_shared<ChunkQueue>();
  std::unique_ptr<StreamTarParser> parser;
  Recorder seen;
  explicit Feed(bool checkRecursive = false) {
    parser = std::make_unique<StreamTarParser>(source, checkRecursive);
    seen.attach(*parser);
  }
  void give(const tar::Bytes& bytes, std::size_t from, std::size_t n) {
    source->append(std::span<const std::uint8_t>(bytes.data() + from, n));
    parser->recursiveRead();
  }
  void give(const tar::Bytes& bytes) { give(bytes, 0, bytes.size()); }
};

std::string text(const tar::Bytes& b) { return std::string(b.begin(), b.end()); }

struct Expected {
  std::string name;
  tar::Bytes data;
};

// Every size and name the reader treats specially, a directory in the middle
// and a closing record longer than the two zero blocks.
tar::Bytes edgeArchive(std::vector<Expected>& expected) {
  const std::string hundred = "n/" + std::string(98, 'x');
  expected = {{"one", tar::content(1, 1)},
              {"block", tar::content(512, 2)},
              {"block-and-one", tar::content(513, 3)},
              {hundred, tar::content(511, 4)},
              {"dir/two-blocks", tar::content(1024, 5)},
              {"dir/\xd0\xba\xd0\xbe\xd1\x82-\xe2\x82\xac.txt", tar::content(77, 6)},
              {"big.bin", tar::content(100 * 1024 + 3, 7)}};
  tar::Bytes a;
  tar::addFile(a, expected[0].name, expected[0].data);
  tar::addFile(a, expected[1].name, expected[1].data);
  tar::addDirectory(a, "dir/");
  tar::addFile(a, "dir/empty", {});
  for (std::size_t i = 2; i < expected.size(); ++i) tar::addFile(a, expected[i].name, expected[i].data);
  tar::addEnd(a);
  a.resize(a.size() + 8 * 1024, 0);  // the rest of a 10 KiB record
  return a;
}

std::vector<std::string> expectedEvents(const std::vector<Expected>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back("file " + f.name + " " + std::to_string(f.data.size()) + " " + text(f.data));
  out.push_back("archiveParsed");
  return out;
}

}  // namespace

TEST(StreamTarParser, PiecesGiveTheSameEventsAsOnePiece) {
  std::vector<Expected> files;
  const tar::Bytes archive = edgeArchive(files);
  const auto expected = expectedEvents(files);
  struct Case {
    const char* what;
    std::size_t piece;  // 0: random sizes from 1 to 4096
    unsigned seed;
  };
  const Case cases[] = {{"one piece", archive.size(), 0}, {"one byte at a time", 1, 0}, {"7 bytes", 7, 0},
                        {"511 bytes", 511, 0},           {"513 bytes", 513, 0},        {"random", 0, 1},
                        {"random", 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.seed));
    Feed f;
    std::mt19937 rng(c.seed);
    std::uniform_int_distribution<std::size_t> size(1, 4096);
    for (std::size_t at = 0; at < archive.size();) {
      std::size_t n = std::min(archive.size() - at, c.piece ? c.piece : size(rng));
      f.give(archive, at, n);
      at += n;
      if (f.seen.count("archiveParsed")) break;  // the owner stops here
    }
    EXPECT_EQ(f.seen.events, expected);
  }
}

TEST(StreamTarParser, AnnouncesAnEntryOnceItsPaddingIsIn) {
  struct Case {
    std::uint32_t size;
    std::uint32_t pad;
  };
  for (auto c : {Case{512, 0}, Case{1024, 0}, Case{513, 511}, Case{1, 511}, Case{511, 1}}) {
    SCOPED_TRACE(c.size);
    tar::Bytes a = tar::header("f", tar::octalSize(c.size));
    tar::append(a, tar::content(c.size, 9));
    Feed f;
    // Header and content only: nothing follows, not even the end of the archive.
    f.give(a);
    EXPECT_EQ(f.seen.count("file f"), c.pad == 0 ? 1 : 0);
    if (c.pad == 0) continue;
    if (c.pad > 1) f.give(tar::Bytes(c.pad - 1, 0));
    EXPECT_EQ(f.seen.count("file f"), 0);
    f.give(tar::Bytes(1, 0));
    EXPECT_EQ(f.seen.count("file f"), 1);
    EXPECT_EQ(f.source->bytesAvailable(), 0u);
    EXPECT_EQ(f.parser->step(), StreamTarParser::Step::Header);
    EXPECT_EQ(f.parser->neededCount(), 512u);
  }
}

TEST(StreamTarParser, TakesAnEntrysContentInOneRead) {
  // Counts the reads that fill buffers, the only ones that copy content.
  struct CountingSource : ChunkQueue {
    std::vector<std::size_t> reads;
    void readBytes(ByteArray& target, std::size_t offset, std::size_t length) override {
      reads.push_back(length);
      ChunkQueue::readBytes(target, offset, length);
    }
  };
  auto source = std::make_shared<CountingSource>();
  StreamTarParser parser(source);
  Recorder seen;
  seen.attach(parser);
  tar::Bytes a;
  tar::addFile(a, "big", tar::content(100000, 3));
  tar::addEnd(a);
  for (std::size_t at = 0; at < a.size(); at += 1000) {
    source->append(std::span<const std::uint8_t>(a.data() + at, std::min<std::size_t>(1000, a.size() - at)));
    parser.recursiveRead();
    if (at < 512 + 99000) {
      EXPECT_TRUE(source->reads.empty()) << at;
    }
  }
  EXPECT_EQ(source->reads, std::vector<std::size_t>{100000});
  ASSERT_EQ(seen.files.size(), 1u);
  EXPECT_EQ(seen.files[0]->data.bytes(), tar::content(100000, 3));
  EXPECT_EQ(seen.files[0]->data.position(), 0u);
  EXPECT_EQ(seen.files[0].use_count(), 1);  // the receiver holds the only reference
}

TEST(StreamTarParser, TellsItsSourceHowManyBytesItWaitsFor) {
  struct Source : ChunkQueue {
    std::vector<std::size_t> said;
    void awaiting(std::size_t length) override {
      if (said.empty() || said.back() != length) said.push_back(length);
      ChunkQueue::awaiting(length);
    }
  };
  auto source = std::make_shared<Source>();
  StreamTarParser parser(source);
  tar::Bytes a;
  tar::addFile(a, "big", tar::content(100000, 5));
  tar::addFile(a, "small", tar::content(10, 6));
  tar::addEnd(a);
  for (std::size_t at = 0; at < a.size(); at += 3000) {
    source->append(std::span<const std::uint8_t>(a.data() + at, std::min<std::size_t>(3000, a.size() - at)));
    parser.recursiveRead();
  }
  // A header first, and the whole content however it arrives; each time a
  // step's own count, and only when the bytes are short of it.
  ASSERT_FALSE(source->said.empty());
  EXPECT_EQ(source->said.front(), 512u);
  EXPECT_NE(std::find(source->said.begin(), source->said.end(), 100000u), source->said.end());
  const std::vector<std::size_t> steps = {512, 100000, 512 - 100000 % 512, 10, 502};
  for (auto n : source->said) EXPECT_NE(std::find(steps.begin(), steps.end(), n), steps.end()) << n;
}

TEST(StreamTarParser, AHeldParserStopsAfterTheEntryAndGoesOnInOrderWhenReleased) {
  tar::Bytes a;
  for (int i = 0; i < 5; ++i) tar::addFile(a, "f" + std::to_string(i), tar::content(700, i));
  tar::addEnd(a);
  auto source = std::make_shared<ChunkQueue>();
  StreamTarParser parser(source);
  std::vector<std::string> seen;
  auto onFile = parser.listen<TarParserEvent>(TarParserEvent::FILE_PARSED, [&](TarParserEvent& e) {
    seen.push_back(e.file()->name);
    if (seen.size() == 2) parser.hold();
  });
  auto onEnd = parser.listen(TarParserEvent::ARCHIVE_PARSED, [&](Event&) { seen.push_back("end"); });
  source->append(std::span<const std::uint8_t>(a.data(), a.size() / 2));
  parser.recursiveRead();
  EXPECT_EQ(seen, (std::vector<std::string>{"f0", "f1"}));
  EXPECT_TRUE(parser.held());
  source->append(std::span<const std::uint8_t>(a.data() + a.size() / 2, a.size() - a.size() / 2));
  parser.recursiveRead();
  parser.read();
  EXPECT_EQ(seen.size(), 2u) << "no attempt while held";
  parser.release();
  EXPECT_EQ(seen, (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "end"}));
  parser.release();  // not held: nothing more
  EXPECT_EQ(seen.size(), 6u);
}

TEST(StreamTarParser, RepeatsTheEndForEveryLaterAttempt) {
  tar::Bytes a;
  tar::addFile(a, "only", tar::content(10, 1));
  tar::append(a, tar::Bytes(512, 0));
  Feed f;
  f.give(a);
  EXPECT_EQ(f.seen.events.size(), 2u);
  EXPECT_EQ(f.seen.count("archiveParsed"), 1);
  EXPECT_EQ(f.source->bytesAvailable(), 0u);  // the rest of the block went at once
  f.give(tar::Bytes(512, 0));  // the second closing block arrives late
  EXPECT_EQ(f.seen.count("archiveParsed"), 2);
  EXPECT_EQ(f.source->bytesAvailable(), 0u);
  tar::Bytes junk;
  tar::addFile(junk, "after-the-end", tar::content(5, 2));
  f.give(junk);  // even entries after the end are discarded unread
  f.parser->recursiveRead();
  EXPECT_EQ(f.seen.count("archiveParsed"), 4);
  EXPECT_EQ(f.seen.count("file"), 1);
  EXPECT_EQ(f.parser->step(), StreamTarParser::Step::EndOfArchive);
}

TEST(StreamTarParser, AnUnreadableSizeCountsAsNoContent) {
  // The entry's content is then taken for the next header: a zero block ends
  // the archive before the entry behind it.
  tar::Bytes a = tar::header("bad", "00000001790");
  tar::append(a, tar::Bytes(512, 0));
  tar::addFile(a, "behind", tar::content(3, 1));
  tar::addEnd(a);
  Feed f;
  f.give(a);
  EXPECT_EQ(f.seen.events, std::vector<std::string>{"archiveParsed"});
}

TEST(StreamTarParser, ManyEntriesInOnePieceNeedNoStack) {
  constexpr int kDirectories = 100000;
  tar::Bytes a;
  const tar::Bytes dir = tar::header("d/", tar::octalSize(0), '5');
  a.reserve(std::size_t(kDirectories) * 512 + 4096);
  for (int i = 0; i < kDirectories; ++i) tar::append(a, dir);
  tar::addFile(a, "d/last", tar::content(3, 1));
  tar::addEnd(a);

  // A nested attempt per entry would need far more than this stack.
  struct Job {
    const tar::Bytes* archive;
    std::vector<std::string> events;
  } job{&a, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    Feed f;
    f.give(*j->archive);
    j->events = f.seen.events;
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(job.events, (std::vector<std::string>{"file d/last 3 " + text(tar::content(3, 1)), "archiveParsed"}));
}

TEST(StreamTarParser, AListenerMayDropTheParser) {
  for (const char* type : {TarParserEvent::FILE_PARSED, TarParserEvent::ARCHIVE_PARSED}) {
    SCOPED_TRACE(type);
    tar::Bytes a;
    tar::addFile(a, "x", tar::content(5, 1));
    tar::addFile(a, "y", tar::content(5, 2));
    tar::addEnd(a);
    auto source = std::make_shared<ChunkQueue>();
    auto parser = std::make_unique<StreamTarParser>(source);
    int heard = 0;
    parser->addEventListener(type, [&](Event&) {
      ++heard;
      parser.reset();  // the owner is done with the download
    });
    source->append(std::span<const std::uint8_t>(a));
    parser->recursiveRead();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(parser, nullptr);
  }
}

using ThrottledStreamTarParser = vorn::test::LoopTest;

TEST_F(ThrottledStreamTarParser, PostponesTheEleventhAttemptToTheNextFrame) {
  tar::Bytes a;
  for (int i = 0; i < 3; ++i) tar::addFile(a, "f" + std::to_string(i), tar::content(512, i));
  tar::addEnd(a);
  Feed f(true);  // attempt 1, nothing there yet
  // Attempts 2 to 10: three entries of header, content and end of entry each;
  // the eleventh, the header of the end, waits.
  f.give(a);
  EXPECT_EQ(f.seen.count("file"), 3);
  EXPECT_EQ(f.seen.count("archiveParsed"), 0);
  EXPECT_EQ(f.parser->step(), StreamTarParser::Step::Header);
  EXPECT_EQ(f.source->bytesAvailable(), 1024u);  // the end block is untouched
  loop.stepFrame();
  EXPECT_EQ(f.seen.count("archiveParsed"), 1);
  loop.stepFrames(3);
  EXPECT_EQ(f.seen.events.size(), 4u);
  EXPECT_TRUE(uncaught.empty());
}

TEST_F(ThrottledStreamTarParser, SplitsALongRunOverFramesWithTheSameEvents) {
  std::vector<Expected> files;
  const tar::Bytes archive = edgeArchive(files);
  Feed f(true);
  f.give(archive);
  EXPECT_LT(f.seen.events.size(), files.size());
  int frames = 0;
  for (std::size_t before = 0; f.seen.count("archiveParsed") == 0 && frames < 100; ++frames) {
    before = f.seen.events.size();
    loop.stepFrame();
    EXPECT_GT(f.seen.events.size(), before) << "frame " << frames;  // every frame gets on
  }
  EXPECT_GT(frames, 1);
  EXPECT_EQ(f.seen.events, expectedEvents(files));
  EXPECT_TRUE(uncaught.empty());
}

TEST_F(ThrottledStreamTarParser, DroppingTheParserCancelsItsPostponedAttempt) {
  tar::Bytes a;
  for (int i = 0; i < 3; ++i) tar::addFile(a, "f" + std::to_string(i), tar::content(512, i));
  tar::addEnd(a);
  Feed f(true);
  f.give(a);
  ASSERT_EQ(f.seen.count("archiveParsed"), 0);  // an attempt waits for the frame
  f.parser.reset();
  loop.stepFrames(2);
  EXPECT_EQ(f.seen.count("archiveParsed"), 0);
  EXPECT_TRUE(uncaught.empty());
}

namespace {

TEST(StreamTarParserLimitTest, AnEntryClaimingMoreThanItsLimitIsSkippedAsItArrivesNeverGathered) {
  // A header that claims about 4 GiB, 300 kB of what it claims, then (for
  // the smaller case) a true entry behind a refused one of moderate size.
  struct Case {
    const char* what;
    std::string sizeField;
    std::size_t sent;          // content bytes of the refused entry that arrive
    bool followedByEntry;      // a sound entry after its content and padding
  };
  std::vector<Case> cases = {
      {"4 GiB claimed", "37777777777", 300 * 1024, false},
      {"100 kB claimed and sent", tar::octalSize(100 * 1000), 100 * 1000, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Feed feed;
    std::vector<std::string> refused;
    auto onRefused = feed.parser->listen<TarParserEvent>(TarParserEvent::FILE_REFUSED, [&](TarParserEvent& e) {
      refused.push_back(e.file()->name + " " + std::to_string(e.file()->size) + " " +
                        std::to_string(e.file()->data.length()));
    });
    feed.parser->setEntryLimit([](const TarFile& f) -> std::uint64_t { return f.name == "big" ? 64 * 1024 : 1 << 20; });
    tar::Bytes a = tar::header("big", k.sizeField);
    tar::Bytes body = tar::content(k.sent, 3);
    a.insert(a.end(), body.begin(), body.end());
    if (k.followedByEntry) {
      a.resize(a.size() + (512 - k.sent % 512) % 512, 0);
      tar::addFile(a, "small", tar::content(700, 4));
      tar::addEnd(a);
    }
    std::size_t mostHeld = 0;
    for (std::size_t at = 0; at < a.size(); at += 16 * 1024) {
      feed.give(a, at, std::min<std::size_t>(16 * 1024, a.size() - at));
      mostHeld = std::max(mostHeld, feed.source->bytesHeld());
    }
    ASSERT_EQ(refused.size(), 1u);
    const std::uint64_t claimed = k.followedByEntry ? 100 * 1000 : 4294967295u;
    EXPECT_EQ(refused[0], "big " + std::to_string(claimed) + " 0");
    // What arrived was dropped as it came: the queue never held more than a
    // few of its blocks, however much the header claimed.
    EXPECT_LE(mostHeld, 3 * ChunkQueue::BLOCK_SIZE);
    EXPECT_EQ(feed.source->awaited(), 0u) << "nothing announced a large read";
    if (k.followedByEntry) {
      EXPECT_EQ(feed.seen.events, (std::vector<std::string>{"file small 700 " + ByteArray(tar::content(700, 4)).toString(),
                                                            "archiveParsed"}));
    } else {
      EXPECT_EQ(feed.parser->step(), StreamTarParser::Step::Discard);
      EXPECT_TRUE(feed.seen.events.empty());
    }
  }
}

}  // namespace
