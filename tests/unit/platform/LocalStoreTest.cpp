// The store as its users see it: shared instances, live objects, what a
// flush puts on disk and what a reopen finds there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>

#include "platform/store/JournalStore.h"
#include "platform/store/LocalStore.h"
#include "platform/store/StoreCodec.h"
#include "platform/store/StoreMembers.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class LocalStoreTest : public vorn::test::StoreTest {
 protected:

  // What the next process would see.
  json reopened(const std::string& name = "vornzone") {
    LocalStore::closeAll();
    return LocalStore::open(name)->snapshot();
  }

};

json record(int i) { return {{"name", "lib/f" + std::to_string(i) + ".bin"}}; }

TEST_F(LocalStoreTest, OpenersOfANameShareOneStore) {
  auto a = LocalStore::open("vornzone");
  auto b = LocalStore::open("vornzone");
  auto other = LocalStore::open("other");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  a->set("level", 7);
  EXPECT_EQ(b->get("level"), 7);
  EXPECT_FALSE(other->has("level"));
  EXPECT_TRUE(b->get("missing").is_null());
}

TEST_F(LocalStoreTest, NamesMustBePlainFileNames) {
  for (const std::string& good : std::vector<std::string>{"vornzone", "a", "a.b-c_1", "A9", std::string(128, 'x')}) {
    SCOPED_TRACE(good);
    EXPECT_NO_THROW(LocalStore::open(good));
  }
  for (const std::string& bad : std::vector<std::string>{"", ".hidden", "..", "a/b", "../x", "a b", "a\\b", "zone\n", "d\xc3\xa9j\xc3\xa0",
                          std::string("a\0b", 3), std::string(129, 'x')}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(LocalStore::open(bad), StoreError);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "x")) << "nothing is created outside the store folder";
}

TEST_F(LocalStoreTest, ObjectIsSharedLiveBetweenHoldersAndTheStore) {
  auto store = LocalStore::open("vornzone");
  auto registry = store->object("downloaded");
  EXPECT_TRUE(store->get("downloaded").is_object()) << "an absent key becomes an empty object";
  EXPECT_EQ(store->object("downloaded"), registry) << "same key, same object";

  // Another Part opening the store by name reaches the same object.
  auto elsewhere = LocalStore::open("vornzone")->object("downloaded");
  elsewhere->set("a", record(1));
  EXPECT_EQ(registry->get("a"), record(1));
  registry->set("b", record(2));
  EXPECT_EQ(store->get("downloaded"), json({{"a", record(1)}, {"b", record(2)}}));
  EXPECT_TRUE(registry->erase("a"));
  EXPECT_FALSE(elsewhere->has("a"));
  EXPECT_EQ(elsewhere->size(), 1u);

  // Changes made through the holder land on disk with anyone's flush.
  LocalStore::open("vornzone")->flush();
  EXPECT_EQ(reopened()["downloaded"], json({{"b", record(2)}}));
}

TEST_F(LocalStoreTest, ObjectOverANonObjectValueStartsEmpty) {
  auto store = LocalStore::open("vornzone");
  store->set("downloaded", nullptr);
  auto obj = store->object("downloaded");
  EXPECT_EQ(obj->size(), 0u);
  obj->set("x", 1);
  store->flush();
  EXPECT_EQ(reopened()["downloaded"], json({{"x", 1}}));
}

TEST_F(LocalStoreTest, ReplacingTheKeyDetachesTheHeldObject) {
  struct Case {
    const char* what;
    std::function<void(LocalStore&)> replace;
    json after;  // the store's "downloaded" afterwards (null: absent)
  };
  const Case cases[] = {
      {"set", [](LocalStore& s) { s.set("downloaded", json::object()); }, json::object()},
      {"set to null", [](LocalStore& s) { s.set("downloaded", nullptr); }, nullptr},
      {"remove", [](LocalStore& s) { s.remove("downloaded"); }, nullptr},
      {"clear", [](LocalStore& s) { s.clear(); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LocalStore::closeAll();
    fs::remove_all(LocalStore::directory());
    auto store = LocalStore::open("vornzone");
    auto held = store->object("downloaded");
    held->set("a", record(1));
    store->flush();

    c.replace(*store);
    EXPECT_FALSE(held->attached());
    // The holder keeps a working object of its own.
    EXPECT_EQ(held->get("a"), record(1));
    held->set("b", record(2));
    EXPECT_EQ(held->size(), 2u);
    EXPECT_EQ(store->get("downloaded"), c.after);
    auto fresh = store->object("downloaded");
    EXPECT_NE(fresh, held);
    EXPECT_TRUE(fresh->attached());
    EXPECT_FALSE(fresh->has("b"));

    store->flush();
    EXPECT_EQ(reopened()["downloaded"], json::object()) << "the detached object's change never reaches the disk";
  }
}

TEST_F(LocalStoreTest, CloseAllDetachesAndTheOldStoreRefusesToFlush) {
  auto store = LocalStore::open("vornzone");
  auto held = store->object("downloaded");
  held->set("a", 1);
  store->flush();
  LocalStore::closeAll();
  EXPECT_FALSE(held->attached());
  EXPECT_THROW(store->flush(), StoreError);
  EXPECT_NE(LocalStore::open("vornzone"), store);
}

TEST_F(LocalStoreTest, ReopenSeesExactlyTheFlushedContent) {
  auto store = LocalStore::open("vornzone");
  store->set("level", 3);
  store->set("domain", "https://example.test/s1");
  store->object("downloaded")->set("a", record(1));
  store->flush();
  const json flushed = store->snapshot();
  auto onDisk = [&] {
    std::string all;
    for (auto& e : fs::directory_iterator(LocalStore::directory()))
      all += e.path().filename().string() + ":" + vorn::test::readFile(e.path()) + "\n";
    return all;
  };
  const std::string filesAfterFlush = onDisk();

  // Unflushed changes of every kind stay in memory only.
  store->set("level", 4);
  store->remove("domain");
  store->object("downloaded")->set("b", record(2));
  store->object("downloaded")->erase("a");
  store->set("comeback", true);
  EXPECT_EQ(onDisk(), filesAfterFlush);
  EXPECT_EQ(reopened(), flushed);
}

TEST_F(LocalStoreTest, FlushWithoutChangesWritesNothing) {
  auto store = LocalStore::open("vornzone");
  store->flush();
  EXPECT_FALSE(fs::exists(LocalStore::directory())) << "an untouched store leaves no files";
  store->set("a", 1);
  store->flush();
  auto written = store->bytesWritten();
  store->flush();
  EXPECT_EQ(store->bytesWritten(), written);
}

// Room made ahead in a live object is no change: nothing to flush, the
// members and their order as they were, and later members land after them.
TEST_F(LocalStoreTest, RoomMadeInAnObjectChangesNothing) {
  auto store = LocalStore::open("vornzone");
  auto registry = store->object("downloaded");
  for (int i = 0; i < 3; ++i) registry->set("f" + std::to_string(i), record(i));
  store->flush();
  const auto written = store->bytesWritten();
  registry->reserve(10000);
  registry->reserve(1);  // less than it holds: nothing at all
  store->flush();
  EXPECT_EQ(store->bytesWritten(), written);
  registry->set("f3", record(3));
  std::vector<std::string> order;
  registry->forEachText("name", [&](std::string_view key, std::optional<std::string_view>) { order.emplace_back(key); });
  EXPECT_EQ(order, (std::vector<std::string>{"f0", "f1", "f2", "f3"}));
  store->flush();
  EXPECT_EQ(reopened()["downloaded"].size(), 4u);
}

TEST_F(LocalStoreTest, FlushCostFollowsTheChangeNotTheStore) {
  auto store = LocalStore::open("vornzone");
  auto registry = store->object("downloaded");
  for (int i = 0; i < 3000; ++i) registry->set("f" + std::to_string(i), record(i));
  store->flush();
  const auto storeBytes = fs::file_size(static_cast<JournalStore&>(*store).snapshotPath());
  ASSERT_GT(storeBytes, 50000u);
  for (int i = 3000; i < 3100; ++i) {
    auto before = store->bytesWritten();
    registry->set("f" + std::to_string(i), record(i));
    store->flush();
    EXPECT_LT(store->bytesWritten() - before, 100u) << "flush " << i;
  }
  EXPECT_EQ(reopened()["downloaded"].size(), 3100u);
}

// Random operations of every kind, through the store and through held
// objects (attached or detached by later replacements), with flushes and
// reopenings at random points: the reopened store is what the store held at
// its last flush. Enough volume to compact several times on the way.
TEST_F(LocalStoreTest, RandomChangesReopenAsTheirLastFlush) {
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string keys[] = {"downloaded", "level", "domain", "neededForLevelHash", "version"};
  auto store = LocalStore::open("vornzone");
  json flushed = store->snapshot();
  std::vector<std::shared_ptr<StoreObject>> held;
  const auto journal = static_cast<JournalStore&>(*store).journalPath();
  std::uintmax_t lastJournalSize = 0;
  int compactions = 0, reopenings = 0;
  for (int step = 0; step < 50000; ++step) {
    const std::string& key = keys[pick(5)];
    std::string member = "m" + std::to_string(pick(60));
    json value = {{"name", "lib/" + member + std::string(static_cast<std::size_t>(pick(40)), 'x') + ".bin"}};
    auto& obj = held.empty() ? held.emplace_back() : held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))];
    switch (pick(14)) {
      case 0:
        store->set(key, pick(2) ? json(step) : value);
        break;
      case 1:
        store->remove(key);
        break;
      case 2:
        if (pick(30) == 0) store->clear();
        break;
      case 3:
        if (held.size() < 8) held.push_back(store->object(key));
        break;
      case 4:
        if (obj && pick(6) == 0) obj->clear();
        break;
      default:
        if (obj) {
          if (pick(3))
            obj->set(member, value);
          else
            obj->erase(member);
        }
        break;
    }
    if (pick(4) == 0) {
      store->flush();
      flushed = store->snapshot();
      auto size = fs::file_size(journal);
      if (size < lastJournalSize) ++compactions;
      lastJournalSize = size;
    }
    if (pick(1000) == 0) {
      ASSERT_EQ(reopened(), flushed) << "step " << step;
      store = LocalStore::open("vornzone");
      held.clear();
      ++reopenings;
    }
  }
  EXPECT_EQ(reopened(), flushed);
  EXPECT_GE(compactions, 2);
  EXPECT_GE(reopenings, 5);
}

TEST_F(LocalStoreTest, ValuesKeepEveryByte) {
  auto store = LocalStore::open("vornzone");
  static const char kOdd[] = "bad \xff\xfe utf-8 \0 inside";
  const std::string odd(kOdd, sizeof kOdd - 1);
  const json values = {{"int", -9007199254740993LL},
                       {"uint", 18446744073709551615ULL},
                       {"float", 0.1},
                       {"text", odd},
                       {"nested", {{"a", {1, 2, {{"b", nullptr}}}}}},
                       {"empty", json::object()},
                       {"list", json::array()}};
  store->set("values", values);
  store->object("downloaded")->set(odd, odd);
  store->flush();
  auto back = reopened();
  EXPECT_EQ(back["values"], values);
  EXPECT_EQ(back["downloaded"][odd], odd);
}

TEST_F(LocalStoreTest, ValuesTooDeepToReadBackAreRefused) {
  auto nest = [](std::size_t depth) {
    json v = 1;
    for (std::size_t i = 1; i < depth; ++i) {
      json outer = json::array();
      outer.push_back(std::move(v));
      v = std::move(outer);
    }
    return v;
  };
  auto store = LocalStore::open("vornzone");
  store->set("deep", nest(LocalStore::maxValueDepth));
  EXPECT_THROW(store->set("deeper", nest(LocalStore::maxValueDepth + 1)), StoreError);
  auto obj = store->object("obj");
  obj->set("deep", nest(LocalStore::maxValueDepth - 1));
  EXPECT_THROW(obj->set("deeper", nest(LocalStore::maxValueDepth)), StoreError);
  store->flush();
  auto back = reopened();
  EXPECT_EQ(back["deep"], nest(LocalStore::maxValueDepth));
  EXPECT_EQ(back["obj"]["deep"], nest(LocalStore::maxValueDepth - 1));
  EXPECT_FALSE(back.contains("deeper"));
  EXPECT_FALSE(back["obj"].contains("deeper"));
}

// Another process on the same storage: its lock is an flock on the folder's
// ".lock", which a second descriptor of our own stands for (flock locks
// belong to open files, not to processes).
class ForeignHolder {
 public:
  explicit ForeignHolder(const fs::path& dir, const std::string& pid) {
    fs::create_directories(dir);
    fd_ = ::open((dir / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0 && ::ftruncate(fd_, 0) == 0 &&
            ::pwrite(fd_, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
  }
  ~ForeignHolder() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

TEST_F(LocalStoreTest, ASecondProcessOnTheStoreIsRefusedBeforeItWrites) {
  const fs::path folder = LocalStore::directory();
  {
    // Held by the other one from the start: refused at once, by name.
    ForeignHolder other(folder, "4242\n");
    ASSERT_TRUE(other.held());
    try {
      LocalStore::lockDirectory();
      ADD_FAILURE() << "a taken lock was taken again";
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find("the store folder " + folder.string() + " is in use by another process (pid 4242)"),
                std::string::npos)
          << e.what();
    }
    // A writer that never asked is stopped at its first flush, with
    // nothing written.
    auto store = LocalStore::open("vornzone");
    store->set("level", 3);
    EXPECT_THROW(store->flush(), StoreError);
    EXPECT_FALSE(fs::exists(folder / "vornzone.journal"));
    EXPECT_FALSE(fs::exists(folder / "vornzone.snapshot"));
  }
  // Once the other one is gone the same store flushes what it held.
  auto store = LocalStore::open("vornzone");
  store->flush();
  EXPECT_EQ(reopened()["level"], 3);

  // And while we hold it, the other one cannot take it.
  LocalStore::lockDirectory();
  LocalStore::lockDirectory();  // our own again: nothing to do
  ForeignHolder late(folder, "1\n");
  EXPECT_FALSE(late.held());
}

// Files read ahead make the store only while they are still the files on
// disk: whatever another writer did after the reading is not hidden behind it.
TEST_F(LocalStoreTest, AReadingAheadStandsOnlyWhileTheFilesAreTheOnesRead) {
  const fs::path folder = LocalStore::directory();
  auto seed = [&] {
    LocalStore::closeAll();
    fs::remove_all(folder);
    auto store = LocalStore::open("vornzone");
    store->set("level", 1);
    for (int i = 0; i < 3; ++i) store->object("downloaded")->set("f" + std::to_string(i), record(i));
    store->flush();
    LocalStore::closeAll();
  };
  // Another process's writes, as this one would see them on disk.
  auto otherWriter = [&](const std::function<void(JournalStore&)>& change) {
    JournalStore other("vornzone", folder);
    change(other);
    other.flush();
    other.close();
    LocalStore::closeAll();  // its folder lock
  };
  struct Case {
    std::string what;
    std::function<void()> between;
    json level;  // what the open finds
    bool current;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, 1, true},
      {"a batch appended to the journal", [&] { otherWriter([](JournalStore& s) { s.set("level", 2); }); }, 2, false},
      {"a new snapshot (compaction)",
       [&] {
         otherWriter([](JournalStore& s) {
           s.set("level", 3);
           s.set("big", std::string(300 * 1024, 'x'));
         });
       },
       3, false},
      {"the journal removed", [&] { fs::remove(folder / "vornzone.journal"); }, 1, false},
      {"both files removed", [&] { fs::remove_all(folder); }, json(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seed();
    const auto reading = JournalStore::read("vornzone", folder);
    EXPECT_TRUE(reading.current(folder, "vornzone"));
    c.between();
    EXPECT_EQ(reading.current(folder, "vornzone"), c.current);

    // The same through the store's own read ahead, whenever it ends.
    seed();
    LocalStore::prefetch("vornzone");
    c.between();
    auto store = LocalStore::open("vornzone");
    EXPECT_EQ(store->get("level"), c.level);
    EXPECT_EQ(store->object("downloaded")->size(), c.level.is_null() ? 0u : 3u);
    // A store made of what was read ahead writes on as one that read itself.
    store->set("comeback", true);
    store->flush();
    EXPECT_EQ(reopened()["comeback"], true);
  }
}

TEST_F(LocalStoreTest, AReadAheadIsForgottenOnceTheStoreIsOpenOrClosed) {
  auto store = LocalStore::open("vornzone");
  store->set("level", 5);
  store->flush();
  LocalStore::prefetch("vornzone");  // open already: nothing to read
  store->set("level", 6);
  EXPECT_EQ(LocalStore::open("vornzone")->get("level"), 6) << "the open store is the store";
  LocalStore::closeAll();
  LocalStore::prefetch("vornzone");
  LocalStore::prefetch("vornzone");  // one reading at a time
  LocalStore::prefetch("../x");      // no store of that name: open() says why
  LocalStore::closeAll();            // waits for the reading and drops it
  EXPECT_EQ(LocalStore::open("vornzone")->get("level"), 5);
}

// A compaction writes the snapshot in pieces; the file is byte for byte the
// one framed whole in memory: values larger than a piece (a live registry of
// thousands of records, a stored object with one huge member) beside small
// ones, with a member erased and one replaced on the way.
TEST_F(LocalStoreTest, ASnapshotWrittenInPiecesIsTheOneFramedWhole) {
  auto store = LocalStore::open("vornzone");
  store->set("a-level", 7);
  auto live = store->object("downloaded");
  StoreMembers registry;  // the same changes in the same order
  for (int i = 0; i < 20000; ++i) {
    const std::string key = "lib/graphics/gfx/item" + std::to_string(i) + ".png";
    live->set(key, record(i));
    registry.set(key, record(i));
  }
  live->erase("lib/graphics/gfx/item5.png");
  registry.erase("lib/graphics/gfx/item5.png");
  live->set("lib/graphics/gfx/item6.png", record(-6));
  registry.set("lib/graphics/gfx/item6.png", record(-6));
  const json blob = {{"text", std::string(600 * 1024, '\xff')}, {"n", 1}};
  store->set("blob", blob);
  store->set("z-small", json{{"k", "v"}});
  store->flush();  // the first flush of a store writes its snapshot

  const std::string file = vorn::test::readFile(LocalStore::directory() / "vornzone.snapshot");
  const auto first = StoreCodec::readRecord(file, 0);
  ASSERT_TRUE(first);
  const auto header = StoreCodec::parseHeader(first->body);
  ASSERT_TRUE(header);
  std::string expected;
  StoreCodec::frame(expected, StoreCodec::headerBody(StoreCodec::snapshotFile, header->generation));
  StoreCodec::frameKeyInPlace(expected, "a-level", [](std::string& out) { StoreValue::from(7).encode(out); });
  StoreCodec::frameKeyInPlace(expected, "blob", [&](std::string& out) { StoreValue::from(blob).encode(out); });
  StoreCodec::frameKeyInPlace(expected, "downloaded", [&](std::string& out) { registry.encode(out); });
  StoreCodec::frameKeyInPlace(expected, "z-small", [](std::string& out) { StoreValue::from(json{{"k", "v"}}).encode(out); });
  StoreCodec::frame(expected, StoreCodec::endBody(header->generation, 4));
  ASSERT_EQ(file.size(), expected.size());
  EXPECT_TRUE(file == expected) << "the snapshot differs from the one framed whole";
  EXPECT_EQ(fs::file_size(LocalStore::directory() / "vornzone.journal"), 12u + 14u) << "a fresh journal: its header alone";

  const json content = store->snapshot();
  EXPECT_EQ(reopened(), content);
}

TEST_F(LocalStoreTest, FlushCompactingRewritesTheSnapshotOnlyOnceTheJournalOutgrewIt) {
  const fs::path folder = LocalStore::directory();
  auto size = [&](const char* file) { return fs::file_size(folder / file); };
  auto store = LocalStore::open("vornzone");
  store->set("level", 1);
  store->flush();
  auto registry = store->object("downloaded");
  // Record by record, the way an update records its files, until the
  // journal holds more than the snapshot (and more than the least a
  // compaction is worth).
  int n = 0;
  while (size("vornzone.journal") <= std::max<std::uintmax_t>(size("vornzone.snapshot"), JournalStore::minCompactionBytes)) {
    for (int i = 0; i < 50; ++i, ++n) registry->set("f" + std::to_string(n), record(n));
    store->flush();
  }
  registry->set("last", record(-1));  // not flushed yet: the call flushes it
  const json content = store->snapshot();
  store->flushCompacting();
  EXPECT_LT(size("vornzone.journal"), 64u) << "a fresh journal: its header alone";
  EXPECT_EQ(reopened(), content);

  // A journal smaller than the snapshot is left to grow.
  store = LocalStore::open("vornzone");
  store->object("downloaded")->set("one more", record(n));
  struct stat before {};
  ASSERT_EQ(::stat((folder / "vornzone.snapshot").c_str(), &before), 0);
  store->flushCompacting();
  struct stat after {};
  ASSERT_EQ(::stat((folder / "vornzone.snapshot").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the snapshot was not rewritten";
  EXPECT_GT(size("vornzone.journal"), 64u);
  EXPECT_EQ(reopened()["downloaded"].size(), static_cast<std::size_t>(n) + 2);

  auto closed = LocalStore::open("vornzone");
  LocalStore::closeAll();
  EXPECT_THROW(closed->flushCompacting(), StoreError);
}

}  // namespace
