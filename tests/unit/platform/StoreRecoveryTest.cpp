// What the store makes of files left by a kill, a failing disk or damage:
// always the content of some completed flush, never a crash, nothing intact
// thrown away.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "platform/store/JournalStore.h"
#include "platform/store/StoreCodec.h"
#include "platform/store/LocalStore.h"
#include "platform/store/StoreImage.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

json record(int i) { return {{"name", "lib/f" + std::to_string(i) + ".bin"}}; }

// Fixture for tests on one store, vornzone, and its two files in LocalStore::directory(). A test
// that edits the raw bytes of those files looks at the outcome through reopened(), since it is
// opening that loads them.
class StoreRecoveryTest : public vorn::test::StoreTest {
 public:

  fs::path snapshotFile() const { return LocalStore::directory() / "vornzone.snapshot"; }
  fs::path journalFile() const { return LocalStore::directory() / "vornzone.journal"; }
  std::string read(const fs::path& p) const { return vorn::test::readFile(p); }
  void write(const fs::path& p, const std::string& bytes) { vorn::test::writeFile(p, bytes); }

  // closeAll() comes first so that open() reads the files again; while a store is open, open()
  // hands out that same one with its content in memory. The store is left open afterwards, so a
  // test that then edits the files has to close it, or call this again, before the edit counts.
  json reopened() {
    LocalStore::closeAll();
    return LocalStore::open("vornzone")->snapshot();
  }
  // A store with a snapshot and three journal batches; returns the content
  // after each flush.
  std::vector<json> storeWithThreeBatches() {
    // The first flush writes the snapshot and each later one appends a batch to the journal, so
    // states[k] is the snapshot plus k batches. states[1] holds level 4, f0, f1 and domain;
    // states[3] holds level 5, f1, f2 and no domain. The batches mix adding, overwriting, erasing
    // inside an object and removing a top-level key, so a replay that skips one of these ends in a
    // wrong state.
    auto store = LocalStore::open("vornzone");
    std::vector<json> states;
    store->set("level", 4);
    store->object("downloaded")->set("f0", record(0));
    store->flush();
    states.push_back(store->snapshot());
    store->object("downloaded")->set("f1", record(1));
    store->set("domain", "https://example.test/s1");
    store->flush();
    states.push_back(store->snapshot());
    store->object("downloaded")->erase("f0");
    store->set("level", 5);
    store->flush();
    states.push_back(store->snapshot());
    store->object("downloaded")->set("f2", record(2));
    store->remove("domain");
    store->flush();
    states.push_back(store->snapshot());
    LocalStore::closeAll();
    return states;
  }
  // Matches any part of the name, so ".tmp" counts leftovers of the snapshot and of the journal
  // alike. The folder has to exist, as directory_iterator throws otherwise.
  int filesNamed(const std::string& part) const {
    int n = 0;
    for (auto& e : fs::directory_iterator(LocalStore::directory()))
      if (e.path().filename().string().find(part) != std::string::npos) ++n;
    return n;
  }

};

// A compaction writes each key's record in place; a reader knows only the
// framed form, so the bytes must be the same.
TEST(StoreCodecTest, AKeyRecordWrittenInPlaceIsTheFramedRecord) {
  // The last value is built with an explicit length of 2, because read as a plain C string it
  // would end at its leading zero byte and come out empty.
  const std::string cases[][2] = {
      {"", ""},
      {"level", "\x07"},
      {"downloaded", std::string(300 * 1024, 'x')},  // beyond any small buffer
      {"d\xc3\xa9j\xc3\xa0", std::string("\0\xff", 2)},
  };
  for (const auto& [key, cbor] : cases) {
    SCOPED_TRACE(key);
    // Both strings start with six bytes of other data: each function has to append and leave these
    // alone. readRecord below therefore starts at offset 6.
    std::string framed = "before", inPlace = "before";
    StoreCodec::frame(framed, StoreCodec::keyBodyEncoded(key, cbor));
    // Before C++20 a lambda cannot capture a structured binding, so the value gets an ordinary
    // reference first.
    const std::string& body = cbor;
    StoreCodec::frameKeyInPlace(inPlace, key, [&](std::string& out) { out += body; });
    EXPECT_EQ(inPlace, framed);
    auto r = StoreCodec::readRecord(inPlace, 6);
    ASSERT_TRUE(r.has_value());
    std::string k;
    std::string_view v;
    ASSERT_TRUE(StoreCodec::parseKeyRaw(r->body, k, v));
    EXPECT_EQ(k, key);
    EXPECT_EQ(v, cbor);
  }
}

TEST_F(StoreRecoveryTest, JournalBatchesReplayOverTheSnapshot) {
  auto states = storeWithThreeBatches();
  // The snapshot dates from the first flush, with level and f0 alone, so the three batches
  // appended since then outgrow it.
  EXPECT_LT(fs::file_size(snapshotFile()), fs::file_size(journalFile())) << "later flushes went to the journal";
  EXPECT_EQ(reopened(), states.back());
  // The part after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(console.lines().empty()) << console.lines().front();
}

// A kill can stop an append after any byte: every cut of the last batch opens
// as the flush before it, and the store goes on appending after the cut.
TEST_F(StoreRecoveryTest, EveryTornTailOfTheLastBatchOpensAsThePreviousFlush) {
  auto store = LocalStore::open("vornzone");
  auto registry = store->object("downloaded");
  for (int i = 0; i < 5; ++i) registry->set("f" + std::to_string(i), record(i));
  store->flush();
  const json before = store->snapshot();
  // The first flush put its content in the snapshot, so the journal has no batch yet and cutFrom
  // is the length of what precedes one. The loop starts there, with the batch wholly missing, and
  // ends at full.size(), where nothing is cut and the content must be that of the second flush.
  const auto cutFrom = fs::file_size(journalFile());
  // Three kinds of change in one flush: a new record, an erased one and a top-level value. A batch
  // applied in part would match neither before nor after.
  registry->set("f5", record(5));
  registry->erase("f1");
  store->set("level", 9);
  store->flush();
  const json after = store->snapshot();
  LocalStore::closeAll();
  const std::string full = read(journalFile());
  ASSERT_GT(full.size(), cutFrom + 20);

  for (std::size_t cut = cutFrom; cut <= full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // Each round restores the journal but not the snapshot. That works as long as the small flush
    // below is appended to the journal: if it rewrote the snapshot, "comeback" would still be
    // there in the next round and the first check would fail.
    write(journalFile(), full.substr(0, cut));
    const bool whole = cut == full.size();
    EXPECT_EQ(reopened(), whole ? after : before);

    // The next flush cuts the torn bytes and its batch is found behind them.
    auto again = LocalStore::open("vornzone");
    again->set("comeback", true);
    again->flush();
    json expected = whole ? after : before;
    expected["comeback"] = true;
    // Opening a torn journal may log something. What has to be quiet is the open after the repair,
    // so earlier lines are dropped.
    console.clear();
    EXPECT_EQ(reopened(), expected);
    EXPECT_TRUE(console.lines().empty()) << "the torn bytes are gone: " << console.lines().front();
    EXPECT_EQ(filesNamed("damaged"), 0) << "a torn append is no damage worth a copy";
  }
}

TEST_F(StoreRecoveryTest, DamagedBatchStopsTheReplayAndTheJournalIsKept) {
  auto states = storeWithThreeBatches();
  // Flip one byte inside the second batch's body.
  std::string journal = read(journalFile());
  std::string snapshot = read(snapshotFile());
  // Batches: find the second record after the header.
  auto first = StoreCodec::readRecord(journal, 0);
  // The journal begins with a header record, and next is the offset of the record that follows. So
  // first->next is where the first batch starts and batch1->next where the second does.
  auto batch1 = StoreCodec::readRecord(journal, first->next);
  auto batch2 = StoreCodec::readRecord(journal, batch1->next);
  ASSERT_TRUE(batch2);
  // Changes one bit and no length. The third batch stays intact but must not be replayed either:
  // applied without the second it would add f2 to a store that still has level 4 and f0, a content
  // that no flush ever wrote.
  journal[batch1->next + StoreCodec::recordOverhead + 3] ^= 0x20;
  write(journalFile(), journal);

  EXPECT_EQ(reopened(), states[1]) << "the content of the last flush before the damage";
  EXPECT_TRUE(console.contains("journal: damaged batch")) << "the drop is logged";
  EXPECT_EQ(filesNamed("damaged"), 0) << "opening alone writes nothing";

  auto store = LocalStore::open("vornzone");
  store->set("comeback", true);
  store->flush();
  // An ASSERT, because with no such file the loop below would compare nothing and still pass.
  ASSERT_EQ(filesNamed(".journal.damaged"), 1);
  for (auto& e : fs::directory_iterator(LocalStore::directory())) {
    if (e.path().filename().string().find(".journal.damaged") != std::string::npos) {
      EXPECT_EQ(read(e.path()), journal) << "the copy holds every byte, the batches not replayed included";
    }
  }
  json expected = states[1];
  expected["comeback"] = true;
  console.clear();
  EXPECT_EQ(reopened(), expected);
  EXPECT_TRUE(console.lines().empty()) << "repaired: " << console.lines().front();
}

TEST_F(StoreRecoveryTest, DamagedSnapshotKeyCostsOnlyThatKey) {
  auto store = LocalStore::open("vornzone");
  store->set("a", "first");
  store->set("b", "second");
  store->set("c", "third");
  store->flush();  // the first flush writes the snapshot
  store->set("d", "journalled");
  store->flush();
  LocalStore::closeAll();

  std::string snapshot = read(snapshotFile());
  // The text of a value stands in the file as it is, so a search finds it. Replacing one letter
  // keeps the lengths, and "Second" would still read as a proper string; the store has to notice
  // the change and drop b, not return it.
  std::size_t at = snapshot.find("second");
  ASSERT_NE(at, std::string::npos);
  snapshot[at] = 'S';
  write(snapshotFile(), snapshot);

  // d comes from the journal: the loss of one snapshot key must not keep the batches from being
  // replayed over the others.
  EXPECT_EQ(reopened(), json({{"a", "first"}, {"c", "third"}, {"d", "journalled"}}));
  EXPECT_TRUE(console.contains("snapshot: dropped"));
  EXPECT_TRUE(console.contains("snapshot: 2 of 3 keys read"));

  // The next flush keeps the damaged file and writes a sound snapshot.
  LocalStore::open("vornzone")->set("e", 5);
  // Both calls to open() get the same store, so this flush writes the change made through the
  // other one.
  LocalStore::open("vornzone")->flush();
  EXPECT_EQ(filesNamed(".snapshot.damaged"), 1);
  console.clear();
  EXPECT_EQ(reopened(), json({{"a", "first"}, {"c", "third"}, {"d", "journalled"}, {"e", 5}}));
  EXPECT_TRUE(console.lines().empty()) << console.lines().front();
}

TEST_F(StoreRecoveryTest, UnusableFilesOpenWithWhatIsLeft) {
  struct Case {
    const char* what;
    std::function<void(StoreRecoveryTest&)> damage;
    json expected;
    // Text that the open has to log. With nullptr the log is not checked at all.
    const char* logged;
  };
  const json flushed = {{"a", 1}, {"b", 2}};  // a in the snapshot, b journalled
  // A lost journal leaves a, and a lost snapshot leaves b, since the journal is replayed even with
  // nothing under it. The store comes up empty when both are lost.
  const Case cases[] = {
      {"journal is noise", [](StoreRecoveryTest& t) { t.write(t.journalFile(), std::string(300, '\x5a')); },
       {{"a", 1}}, "journal: no valid header"},
      {"journal emptied", [](StoreRecoveryTest& t) { t.write(t.journalFile(), ""); }, {{"a", 1}}, nullptr},
      {"journal missing", [](StoreRecoveryTest& t) { fs::remove(t.journalFile()); }, {{"a", 1}}, nullptr},
      {"snapshot is noise", [](StoreRecoveryTest& t) { t.write(t.snapshotFile(), std::string(300, '\x01')); },
       {{"b", 2}}, "snapshot: no valid header"},
      {"snapshot missing", [](StoreRecoveryTest& t) { fs::remove(t.snapshotFile()); }, {{"b", 2}},
       "journal: no snapshot"},
      {"both noise",
       [](StoreRecoveryTest& t) {
         t.write(t.snapshotFile(), "garbage");
         t.write(t.journalFile(), "garbage");
       },
       json::object(), "snapshot: no valid header"},
      {"journal is a folder",
       [](StoreRecoveryTest& t) {
         fs::remove(t.journalFile());
         // The inner folder makes this one non-empty, so a plain fs::remove cannot clear it away.
         // The flush further down must still keep its change.
         fs::create_directories(t.journalFile() / "x");
       },
       {{"a", 1}}, "cannot read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Closing before the folder is removed makes the open below start from nothing, instead of
    // handing out the store of the previous case.
    LocalStore::closeAll();
    fs::remove_all(LocalStore::directory());
    auto store = LocalStore::open("vornzone");
    store->set("a", 1);
    store->flush();
    store->set("b", 2);
    store->flush();
    // Checks the starting point through a real reopen, so that a wrong result later can be put
    // down to the damage. It leaves the store open, hence the closeAll() that follows.
    ASSERT_EQ(reopened(), flushed);
    LocalStore::closeAll();
    c.damage(*this);
    console.clear();
    EXPECT_EQ(reopened(), c.expected);
    if (c.logged) {
      EXPECT_TRUE(console.contains(c.logged)) << c.logged;
    }

    // Whatever was found, the store is writable again and consistent.
    LocalStore::open("vornzone")->set("c", 3);
    LocalStore::open("vornzone")->flush();
    json expected = c.expected;
    expected["c"] = 3;
    EXPECT_EQ(reopened(), expected);
  }
}

TEST_F(StoreRecoveryTest, CompactionReplacesTheJournalWithASnapshot) {
  auto store = LocalStore::open("vornzone");
  auto registry = store->object("downloaded");
  std::uintmax_t largestJournal = 0;
  int compactions = 0;
  for (int i = 0; i < 4000; ++i) {
    registry->set("f" + std::to_string(i), record(i));
    // Every third round erases a record too: round 9 sets f9 and erases f4, while round 0 erases
    // the f0 it has just set. Compaction has to carry these losses over, or erased records would
    // come back on the reopen.
    if (i % 3 == 0) registry->erase("f" + std::to_string(i / 2));
    store->flush();
    auto size = fs::file_size(journalFile());
    if (size < largestJournal) ++compactions;
    largestJournal = std::max(largestJournal, size);
  }
  EXPECT_GE(compactions, 2);
  // The journal stays within its bound of the snapshot.
  EXPECT_LE(fs::file_size(journalFile()),
            std::max(JournalStore::minCompactionBytes, JournalStore::compactionFactor * fs::file_size(snapshotFile())));
  const json expected = store->snapshot();
  EXPECT_EQ(reopened(), expected);
  EXPECT_EQ(filesNamed(".tmp"), 0);
}

// Every instant of a compaction leaves either the old generation or the new.
TEST_F(StoreRecoveryTest, CompactionCutShortLeavesOneGenerationInForce) {
  auto store = LocalStore::open("vornzone");
  store->set("x", 1);
  store->flush();  // snapshot and empty journal of generation 1
  store->set("x", 2);
  store->flush();  // journal 1: x = 2
  const std::string oldSnapshot = read(snapshotFile());
  const std::string oldJournal = read(journalFile());
  // A value larger than the journal allowance makes this flush compact.
  store->set("x", 3);
  store->set("big", std::string(JournalStore::minCompactionBytes, 'b'));
  store->flush();
  const json compacted = store->snapshot();
  const std::string newSnapshot = read(snapshotFile());
  const std::string newJournal = read(journalFile());
  // These two make sure that the flush really compacted. Otherwise the rows below would combine
  // files of a single generation and prove nothing.
  ASSERT_NE(newSnapshot, oldSnapshot);
  ASSERT_LT(newJournal.size(), oldJournal.size());
  LocalStore::closeAll();
  const json old = {{"x", 2}};

  struct Case {
    const char* instant;
    std::string snapshot, journal;
    std::string snapshotTmp, journalTmp;  // left behind when not empty
    json expected;
  };
  // The rows follow an order in which the snapshot is renamed before the journal, so none pairs
  // the old snapshot with the new journal. That pair would lose a flush: the old snapshot holds x
  // = 1, and x = 2 stands in the old journal alone.
  const Case cases[] = {
      {"writing the new snapshot", oldSnapshot, oldJournal, newSnapshot.substr(0, newSnapshot.size() / 2), "",
       old},
      {"both new files written", oldSnapshot, oldJournal, newSnapshot, newJournal, old},
      // The old journal says x = 2; replayed on the new snapshot it would
      // undo x = 3.
      {"between the renames", newSnapshot, oldJournal, "", newJournal, compacted},
      {"done", newSnapshot, newJournal, "", "", compacted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instant);
    fs::remove_all(LocalStore::directory());
    write(snapshotFile(), c.snapshot);
    write(journalFile(), c.journal);
    if (!c.snapshotTmp.empty()) write(fs::path(snapshotFile().string() + ".tmp"), c.snapshotTmp);
    if (!c.journalTmp.empty()) write(fs::path(journalFile().string() + ".tmp"), c.journalTmp);
    EXPECT_EQ(reopened(), c.expected);
    auto again = LocalStore::open("vornzone");
    // Between the renames the old journal is still in place though it no longer counts. A batch
    // merely appended to it would be ignored on the next open, so y shows whether the store
    // started a journal that belongs to the new snapshot.
    again->set("y", 1);
    again->flush();
    json expected = c.expected;
    expected["y"] = 1;
    EXPECT_EQ(reopened(), expected);
    EXPECT_EQ(filesNamed(".tmp"), 0) << "leftovers are replaced, not kept";
  }
}

// A file size limit makes the disk refuse part-way through a write, as a
// full disk would.
class FileSizeLimit {
 public:
  // The limit holds for the whole process and each file it writes, so an instance should live no
  // longer than the flush under test. SIGXFSZ is ignored before the limit drops: its default
  // action ends the process, whereas an ignored signal lets the write fail with an error.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit l = saved_;
    // Lowers the soft limit and leaves the hard one, which lets the destructor raise it again
    // without special rights.
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    // The limit goes before the signal handler comes back, so at no moment can a write over the
    // limit end the process.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_);
  }

 private:
  rlimit saved_{};
  void (*old_)(int) = nullptr;
};

TEST_F(StoreRecoveryTest, FailedAppendIsRetriedByTheNextFlush) {
  auto store = LocalStore::open("vornzone");
  auto registry = store->object("downloaded");
  registry->set("f0", record(0));
  store->flush();
  registry->set("f1", record(1));
  store->flush();
  const json before = store->snapshot();
  const auto size = fs::file_size(journalFile());

  registry->set("f2", record(2));
  store->set("level", 3);
  {
    FileSizeLimit limit(size + 10);  // room for part of the batch only
    EXPECT_THROW(store->flush(), StoreError);
    EXPECT_EQ(fs::file_size(journalFile()), size) << "the torn part is cut at once";
    // Reads the files directly, because reopened() would close the store and with it lose the
    // changes that the retry has to write. The views point into snap and jour, which must outlive
    // them.
    std::string snap = read(snapshotFile()), jour = read(journalFile());
    std::string_view sv = snap, jv = jour;
    EXPECT_EQ(StoreImage::load(&sv, &jv).content(), before) << "the disk holds the previous flush";
    // Had the first failure marked the changes as saved, this flush would have nothing to write
    // and would not throw.
    EXPECT_THROW(store->flush(), StoreError) << "still refused";
  }
  EXPECT_EQ(registry->get("f2"), record(2)) << "the changes stay in the store";
  store->flush();
  json expected = before;
  expected["downloaded"]["f2"] = record(2);
  expected["level"] = 3;
  EXPECT_EQ(reopened(), expected);
}

TEST_F(StoreRecoveryTest, FailedCompactionLeavesTheOldFilesAndIsRetried) {
  auto store = LocalStore::open("vornzone");
  store->set("a", 1);
  store->flush();
  store->set("b", 2);
  store->flush();
  const std::string snapshot = read(snapshotFile()), journal = read(journalFile());
  store->set("big", std::string(JournalStore::minCompactionBytes, 'b'));  // compacts
  {
    // Has to be smaller than the new snapshot with the big value. The write then fails while the
    // data is still going to a .tmp file, before a rename touches the old files.
    FileSizeLimit limit(1000);
    EXPECT_THROW(store->flush(), StoreError);
  }
  EXPECT_EQ(read(snapshotFile()), snapshot);
  EXPECT_EQ(read(journalFile()), journal);
  EXPECT_EQ(filesNamed(".tmp"), 0);
  store->flush();
  EXPECT_EQ(reopened(), json({{"a", 1}, {"b", 2}, {"big", std::string(JournalStore::minCompactionBytes, 'b')}}));
}

TEST_F(StoreRecoveryTest, StoreFolderThatCannotBeCreatedFailsTheFlush) {
  // A regular file in the place of a parent folder makes creating the store folder fail for any
  // user, root included, which missing permissions would not. Opening still works; it is the flush
  // that reports the error.
  write(dir.path() / "blocked", "a file where the folder should be");
  LocalStore::setDirectory(dir.path() / "blocked" / "store");
  auto store = LocalStore::open("vornzone");
  store->set("a", 1);
  EXPECT_THROW(store->flush(), StoreError);
  EXPECT_EQ(store->get("a"), 1);
}

}  // namespace
