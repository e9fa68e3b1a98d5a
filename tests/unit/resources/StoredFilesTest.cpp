// The registry clean-up before an update, and what an arriving entry must be
// before it is written and recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/store/LocalStore.h"
#include "resources/MapChecksums.h"
#include "resources/ResourceMapReader.h"
#include "resources/update/CheckedFolders.h"
#include "resources/update/RegistryCleanup.h"
#include "resources/ResourceTable.h"
#include "resources/update/StoredFileWriter.h"
#include "support/TestSupport.h"

using namespace vorn::resources;
using vorn::platform::LocalStore;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class StoredFilesTest : public vorn::test::LoopTest {
 protected:
  StoredFilesTest() {
    LocalStore::closeAll();
    LocalStore::setDirectory(dir / "store");
    store = LocalStore::open("vornzone");
  }
  ~StoredFilesTest() override { LocalStore::closeAll(); }

  // What the next run finds.
  json reopenedRegistry() {
    LocalStore::closeAll();
    store = LocalStore::open("vornzone");
    return store->get("downloaded");
  }
  void put(const std::string& rel, const std::string& content = "x") { vorn::test::writeFile(root / rel, content); }

  vorn::test::TempDir dir;
  fs::path root = dir / "root";
  std::shared_ptr<LocalStore> store;
};

ResourceTable table(const std::vector<std::tuple<std::string, std::string, std::uint32_t>>& entries) {
  ResourceTable::Builder b;
  for (const auto& [k, s, size] : entries) b.add(k, s, size);
  return std::move(b).build();
}

TEST_F(StoredFilesTest, CleanupDropsOutdatedAndVanishedRecordsAndOnlyFilesNoRecordStillNames) {
  auto map = table({{"kept.swf", "lib/kept.2.swf", 1},
                    {"renamed.swf", "lib/renamed.2.swf", 1},
                    {"vanished.png", "lib/vanished.1.png", 1},
                    {"alias.png", "lib/shared.1.png", 1}});
  put("lib/kept.2.swf");
  put("lib/renamed.1.swf");   // the old version
  put("lib/gone-from-map.1.mp3");
  put("lib/shared.1.png");    // an outdated record names it, a kept one too
  vorn::test::writeFile(dir / "outside.txt", "not ours");
  auto registry = store->object("downloaded");
  registry->set("kept.swf", {{"name", "lib/kept.2.swf"}});
  registry->set("renamed.swf", {{"name", "lib/renamed.1.swf"}});
  registry->set("gone-from-map.mp3", {{"name", "lib/gone-from-map.1.mp3"}});
  registry->set("vanished.png", {{"name", "lib/vanished.1.png"}});
  registry->set("escape", {{"name", "../outside.txt"}});
  registry->set("broken", json::array());
  registry->set("old-alias.png", {{"name", "lib/shared.1.png"}});
  registry->set("alias.png", {{"name", "lib/shared.1.png"}});
  store->flush();

  auto r = RegistryCleanup::run(*registry, *store, root, map);

  EXPECT_EQ(r.kept, 2u);
  EXPECT_EQ(r.outdated, 5u);
  EXPECT_EQ(r.vanished, 1u);
  EXPECT_EQ(r.filesDeleted, 2u);
  EXPECT_TRUE(fs::exists(root / "lib/kept.2.swf"));
  EXPECT_FALSE(fs::exists(root / "lib/renamed.1.swf"));
  EXPECT_FALSE(fs::exists(root / "lib/gone-from-map.1.mp3"));
  EXPECT_TRUE(fs::exists(root / "lib/shared.1.png"));
  EXPECT_TRUE(fs::exists(dir / "outside.txt"));
  // Flushed as it went: the next run sees the same registry.
  json want = {{"kept.swf", {{"name", "lib/kept.2.swf"}}}, {"alias.png", {{"name", "lib/shared.1.png"}}}};
  EXPECT_EQ(reopenedRegistry(), want);
}

// Folders read ahead stand in for the clean-up's own reading only while
// they are unchanged: whatever the disk did in between is what counts.
TEST_F(StoredFilesTest, CleanupWithFoldersReadAheadSeesTheDiskAsItIsAtTheCheck) {
  auto map = table({{"a1", "lib/a/1.png", 1}, {"a2", "lib/a/2.png", 1}, {"b3", "lib/b/3.png", 1}, {"top", "top.js", 1}});
  struct Case {
    std::string what;
    std::function<void()> between;
    std::vector<std::string> vanished;
  };
  const Case cases[] = {
      {"nothing", [] {}, {}},
      {"a file removed", [&] { fs::remove(root / "lib/a/1.png"); }, {"a1"}},
      {"a folder removed", [&] { fs::remove_all(root / "lib/b"); }, {"b3"}},
      {"a folder put in another's place",
       [&] {
         fs::rename(root / "lib/a", dir / "a.old");
         put("lib/a/1.png");
       },
       {"a2"}},
      {"a file at the root removed", [&] { fs::remove(root / "top.js"); }, {"top"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    fs::remove_all(dir / "a.old");
    auto registry = store->object("downloaded");
    registry->clear();
    for (const auto& e : map.list()) {
      put(std::string(e.md5Name));
      registry->set(std::string(e.key), {{"name", std::string(e.md5Name)}});
    }
    store->flush();
    auto ahead = RegistryCleanup::listingsFor(map, root);
    ASSERT_NE(ahead, nullptr);
    RegistryCleanup::list(*ahead, 0, 2);
    RegistryCleanup::list(*ahead, 1, 2);
    c.between();

    auto plan = RegistryCleanup::plan(*registry, map);
    plan.listed = ahead;
    RegistryCleanup::check(plan, root);
    auto r = RegistryCleanup::apply(plan, *registry, *store);
    EXPECT_EQ(r.vanished, c.vanished.size());
    for (const auto& name : c.vanished) EXPECT_FALSE(registry->has(name)) << name;
    EXPECT_EQ(registry->size(), map.list().size() - c.vanished.size());
  }
}

// One start's clean-up with what the last one kept of the folders: the
// records that vanished, and what this one keeps for the next.
struct CheckedStart {
  std::set<std::string> vanished;
  std::optional<std::vector<CheckedFolders::Folder>> kept;
};

constexpr std::int64_t kSettle = 30'000'000;  // 30 ms
// Longer than the margin and any clock tick: what was done before it is
// settled for a listing after it.
void letSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(80)); }

// A folder found complete is taken as it was while its stamp and the names
// its records give stay the same, and read again as soon as either moves.
TEST_F(StoredFilesTest, AFolderFoundCompleteStandsUntilItOrItsRecordsChange) {
  auto map = table({{"a1", "lib/a/1.png", 1}, {"a2", "lib/a/2.png", 1}, {"b3", "lib/b/3.png", 1}, {"top", "top.js", 1}});
  auto registry = store->object("downloaded");
  auto startWith = [&](std::vector<CheckedFolders::Folder> previous, std::int64_t settle = kSettle) {
    auto ahead = RegistryCleanup::listingsFor(map, root, std::move(previous), settle);
    RegistryCleanup::list(*ahead, 0, 1);
    auto plan = RegistryCleanup::plan(*registry, map);
    plan.listed = ahead;
    RegistryCleanup::check(plan, root);
    CheckedStart s;
    for (std::size_t i = 0; i < plan.kept.size(); ++i)
      if (plan.missing[i]) s.vanished.insert(std::string(plan.kept[i]->key));
    s.kept = RegistryCleanup::checkedFolders(plan);
    RegistryCleanup::apply(plan, *registry, *store);
    return s;
  };
  auto fresh = [&] {
    fs::remove_all(root);
    registry->clear();
    for (const auto& e : map.list()) {
      put(std::string(e.md5Name));
      registry->set(std::string(e.key), {{"name", std::string(e.md5Name)}});
    }
    letSettle();
  };

  // What was kept of lib/a; given lib/a's stamp as it is now, as if the
  // change just made had left it alone.
  auto folderA = [](std::vector<CheckedFolders::Folder>& kept) -> CheckedFolders::Folder& {
    for (auto& f : kept)
      if (f.path == "lib/a") return f;
    throw std::logic_error("no lib/a");
  };
  auto restampA = [&](std::vector<CheckedFolders::Folder>& kept) {
    folderA(kept).stamp = *FolderStamp::now(root / "lib/a");
  };

  fresh();
  const auto first = startWith({});
  EXPECT_TRUE(first.vanished.empty());
  ASSERT_TRUE(first.kept);
  ASSERT_EQ(first.kept->size(), 3u);  // lib/a, lib/b and the root
  auto firstKept = *first.kept;
  EXPECT_EQ(folderA(firstKept).names, 2u);
  // The same again: nothing to keep anew.
  EXPECT_FALSE(startWith(*first.kept).kept);

  // What was kept is believed while the folder keeps its stamp: a record
  // of a folder whose listing is said to have found its file is not looked
  // for (here the record lies: the file went after the folder's stamp was
  // taken again).
  fs::remove(root / "lib/a/1.png");
  auto believed = *first.kept;
  restampA(believed);
  folderA(believed).listedAt = CheckedFolders::wallClockNow() + kSettle * 10;
  EXPECT_TRUE(startWith(believed).vanished.empty());

  struct Case {
    std::string what;
    std::function<void(std::vector<CheckedFolders::Folder>&)> between;
    std::set<std::string> vanished;
  };
  const Case cases[] = {
      {"a file removed", [&](auto&) { fs::remove(root / "lib/a/1.png"); }, {"a1"}},
      {"a file at the root removed", [&](auto&) { fs::remove(root / "top.js"); }, {"top"}},
      {"a folder removed", [&](auto&) { fs::remove_all(root / "lib/b"); }, {"b3"}},
      {"a folder put in another's place",
       [&](auto&) {
         fs::rename(root / "lib/a", dir / "a.old");
         put("lib/a/1.png");
       },
       {"a2"}},
      // The folder is as it was, but its listing was not settled: a change
      // in the same clock tick would have left the stamp alone.
      {"a stamp taken too soon",
       [&](auto& kept) {
         folderA(kept).listedAt = FolderStamp::now(root / "lib/a")->modified;
         fs::remove(root / "lib/a/2.png");
         restampA(kept);
       },
       {"a2"}},
      // Records that name other files than the ones found.
      {"a record more than were found",
       [&](auto& kept) {
         folderA(kept).names = 1;
         folderA(kept).fingerprint = {};
         folderA(kept).fingerprint.add("2.png");
         fs::remove(root / "lib/a/1.png");
         restampA(kept);
       },
       {"a1"}},
      {"another name than was found",
       [&](auto& kept) {
         folderA(kept).fingerprint = {};
         folderA(kept).fingerprint.add("2.png");
         folderA(kept).fingerprint.add("9.png");
         fs::remove(root / "lib/a/1.png");
         restampA(kept);
       },
       {"a1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    fs::remove_all(dir / "a.old");
    auto kept = *startWith({}).kept;
    c.between(kept);
    const auto next = startWith(kept);
    EXPECT_EQ(next.vanished, c.vanished);
    // What this start found replaces what was kept of a changed folder.
    ASSERT_TRUE(next.kept);
    EXPECT_NE(*next.kept, kept);
  }

  // Under a margin longer than the folders have been still, neither what
  // was kept nor what this start reads stands for them.
  fresh();
  const auto settled = *startWith({}).kept;
  ASSERT_EQ(settled.size(), 3u);
  const auto tooSoon = startWith(settled, std::int64_t{60} * 1'000'000'000);
  ASSERT_TRUE(tooSoon.kept);
  EXPECT_TRUE(tooSoon.kept->empty());
}

// The records looked up in parts at once make the plan the rule gives:
// kept what names the map's stored name, outdated every other record,
// whatever it holds and whether the map has its name.
// The records walked in parts at once, whatever their order against the
// map's, make the plan the rule gives: kept what names the map's stored
// name, outdated every other record, whatever it holds and whether the map
// has its name; the kept ones in the map's order, grouped by folder.
TEST_F(StoredFilesTest, APlanMadeInPartsKeepsAndDropsWhatTheRuleSays) {
  constexpr int n = 6000;
  std::vector<std::tuple<std::string, std::string, std::uint32_t>> entries;
  for (int i = 0; i < n; ++i)
    entries.emplace_back("k" + std::to_string(i), "lib/f" + std::to_string(i % 40) + "/" + std::to_string(i) + ".png", 1);
  auto map = table(entries);
  struct Order {
    std::string what;
    std::function<int(int)> at;  // the i-th record set is the entry's
  };
  const Order orders[] = {
      {"the map's", [](int i) { return i; }},
      {"reversed", [](int i) { return n - 1 - i; }},
      {"scattered", [](int i) { return i * 7919 % n; }},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.what);
    auto registry = store->object("downloaded");
    registry->clear();
    std::set<std::string> kept, outdated;
    for (int r = 0; r < n; ++r) {
      const int i = order.at(r);
      const std::string key = "k" + std::to_string(i), stored = std::get<1>(entries[static_cast<std::size_t>(i)]);
      if (i % 7 == 0) continue;  // never recorded
      if (i % 11 == 0) {
        registry->set(key, {{"name", stored + ".old"}});
        outdated.insert(key + " " + stored + ".old delete");
      } else if (i % 13 == 0) {
        registry->set(key, {{"size", 3}});
        outdated.insert(key + " ");
      } else if (i % 17 == 0) {
        registry->set(key, 5);
        outdated.insert(key + " ");
      } else {
        registry->set(key, {{"name", stored}});
        kept.insert(key);
      }
      if (r % 1000 == 0) {
        registry->set("gone" + std::to_string(r), {{"name", "lib/gone.png"}});
        outdated.insert("gone" + std::to_string(r) + " lib/gone.png delete");
      }
    }
    for (const std::size_t parts : {1, 4}) {
      SCOPED_TRACE(parts);
      const auto p = RegistryCleanup::plan(*registry, map, parts);
      std::set<std::string> k, o;
      for (const auto* e : p.kept) k.insert(std::string(e->key));
      for (const auto& x : p.outdated) o.insert(x.name + " " + x.stored + (x.deleteFile ? " delete" : ""));
      EXPECT_EQ(k, kept);
      EXPECT_EQ(o, outdated);
      EXPECT_TRUE(std::is_sorted(p.kept.begin(), p.kept.end())) << "in the map's order";
      std::size_t grouped = 0;
      for (const auto& f : p.folders) {
        EXPECT_TRUE(std::is_sorted(f.kept.begin(), f.kept.end()));
        for (const auto i : f.kept) {
          const std::string stored(p.kept[i]->md5Name);
          EXPECT_EQ(stored.substr(0, stored.rfind('/')), std::string(f.path));
        }
        grouped += f.kept.size();
      }
      EXPECT_EQ(grouped, p.kept.size());
    }
  }
}

std::string sha256Hex(const std::string& bytes) {
  return MapChecksums::hex(MapChecksums::of(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

TEST_F(StoredFilesTest, AnEntryIsWrittenAndRecordedOnlyWhenItIsTheMapsFile) {
  const std::string good = "the content of the file";
  const std::string digest = sha256Hex(good);
  std::string mapText = json{{"a.swf", {{"name", "lib/a.1.swf"}, {"size", good.size()}, {"sha256", digest}}},
                             {"nosum.swf", {{"name", "lib/nosum.1.swf"}, {"size", good.size()}}},
                             {"nosize.swf", {{"name", "lib/nosize.1.swf"}}},
                             {"evil.swf", {{"name", "../../evil.swf"}, {"size", good.size()}}}}
                            .dump();
  // The digests come with the entries, from the one read of the map.
  auto map = std::make_shared<const ResourceTable>(ResourceMapReader().read(mapText));
  auto registry = store->object("downloaded");
  StoredFileWriter writer(root, store, registry, map);

  using O = StoredFileWriter::Outcome;
  std::string flipped = good;
  flipped[3] ^= 1;
  struct Case {
    std::string name, content;
    O outcome;
  };
  std::vector<Case> cases = {
      {"a.swf", flipped, O::WrongChecksum},             // same size, other bytes
      {"a.swf", good.substr(0, 10), O::WrongChecksum},  // cut short: the digest decides
      {"nosum.swf", good + "!", O::Recorded},           // only a size: the archive's framing says it is whole
      {"nosum.swf", good + "!!", O::Recorded},          // the same name again: counted once
      {"unknown.swf", good, O::NotInMap},
      {"evil.swf", good, O::UnsafeName},
      {"a.swf", good, O::Recorded},
      {"nosize.swf", "any size will do", O::Recorded},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name + " " + StoredFileWriter::describe(k.outcome));
    bool before = registry->has(k.name);
    TarFile f(k.name);
    f.data = vorn::platform::ByteArray(std::string_view(k.content));
    f.size = static_cast<std::uint32_t>(k.content.size());
    EXPECT_EQ(writer.write(f, map->find(k.name)), k.outcome);
    EXPECT_EQ(f.data.length(), 0u) << "the buffer is released whatever happened";
    if (k.outcome != O::Recorded) {
      EXPECT_EQ(registry->has(k.name), before);
    }
  }
  EXPECT_EQ(writer.checksumFailures(), 2u);
  EXPECT_EQ(writer.sizeDisagreements(), 1u) << "once per name";
  EXPECT_EQ(console.count("nosum.swf is 24 bytes, the map says 23; recorded"), 1u);
  EXPECT_EQ(console.count(", the map says "), 1u);
  EXPECT_EQ(vorn::test::readFile(root / "lib/a.1.swf"), good);
  EXPECT_EQ(vorn::test::readFile(root / "lib/nosum.1.swf"), good + "!!");
  EXPECT_EQ(vorn::test::readFile(root / "lib/nosize.1.swf"), "any size will do");
  EXPECT_FALSE(fs::exists(dir / "evil.swf"));
  // Nothing but the finished files lies in the root (no temporary files).
  std::vector<std::string> files;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root).string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"lib/a.1.swf", "lib/nosize.1.swf", "lib/nosum.1.swf"}));
  json want = {{"a.swf", {{"name", "lib/a.1.swf"}}},
               {"nosum.swf", {{"name", "lib/nosum.1.swf"}}},
               {"nosize.swf", {{"name", "lib/nosize.1.swf"}}}};
  EXPECT_EQ(reopenedRegistry(), want);
}

TEST_F(StoredFilesTest, AStoredNameIsRecordedForOneLogicalNameUnlessTheMapPromisesTheSameBytes) {
  const std::string one = "the first name's bytes", two = "the second name's bytes", same = "shared by both";
  json m = {{"first.swf", {{"name", "lib/twin.swf"}}},
            {"second.swf", {{"name", "lib/twin.swf"}}},
            {"alias1.png", {{"name", "lib/alias.png"}, {"sha256", sha256Hex(same)}}},
            {"alias2.png", {{"name", "lib/alias.png"}, {"sha256", sha256Hex(same)}}},
            {"earlier.mp3", {{"name", "lib/earlier.mp3"}}},
            {"later.mp3", {{"name", "lib/earlier.mp3"}}}};
  auto map = std::make_shared<const ResourceTable>(ResourceMapReader().read(m.dump()));
  auto registry = store->object("downloaded");
  // Recorded by an earlier run.
  put("lib/earlier.mp3", "earlier");
  registry->set("earlier.mp3", {{"name", "lib/earlier.mp3"}});
  auto writer = std::make_shared<StoredFileWriter>(root, store, registry, map);
  using O = StoredFileWriter::Outcome;
  std::map<std::string, O> outcomes;
  auto submit = [&](const std::string& name, const std::string& content) {
    auto f = std::make_shared<TarFile>(name);
    f->data = vorn::platform::ByteArray(std::string_view(content));
    writer->submit(f, map->find(name), [&outcomes, name](O o) { outcomes[name] = o; });
  };
  // Both of a pair in flight at once: the first to come holds the name.
  loop.setHoldBackgroundWork(true);
  submit("first.swf", one);
  submit("second.swf", two);
  submit("alias1.png", same);
  submit("alias2.png", same);
  submit("later.mp3", "later");
  loop.runBackgroundWork();
  loop.drain();
  EXPECT_EQ(outcomes["first.swf"], O::Recorded);
  EXPECT_EQ(outcomes["second.swf"], O::StoredNameTaken);
  EXPECT_EQ(outcomes["alias1.png"], O::Recorded);
  EXPECT_EQ(outcomes["alias2.png"], O::Recorded);
  EXPECT_EQ(outcomes["later.mp3"], O::StoredNameTaken);
  EXPECT_EQ(vorn::test::readFile(root / "lib/twin.swf"), one) << "the first name's record is true";
  EXPECT_EQ(vorn::test::readFile(root / "lib/earlier.mp3"), "earlier");
  EXPECT_EQ(vorn::test::readFile(root / "lib/alias.png"), same);
  json saved = reopenedRegistry();
  EXPECT_FALSE(saved.contains("second.swf"));
  EXPECT_FALSE(saved.contains("later.mp3"));
  EXPECT_EQ(saved["first.swf"], (json{{"name", "lib/twin.swf"}}));
  EXPECT_TRUE(saved.contains("alias1.png") && saved.contains("alias2.png"));

  // A name that was refused for its bytes frees the stored name for the other.
  auto registry2 = store->object("downloaded");
  registry2->clear();
  json m2 = {{"x.swf", {{"name", "lib/x.swf"}, {"sha256", sha256Hex(one)}}}, {"y.swf", {{"name", "lib/x.swf"}}}};
  auto map2 = std::make_shared<const ResourceTable>(ResourceMapReader().read(m2.dump()));
  StoredFileWriter w2(root, store, registry2, map2);
  TarFile bad("x.swf"), good("y.swf");
  bad.data = vorn::platform::ByteArray(std::string_view("not the promised bytes"));
  good.data = vorn::platform::ByteArray(std::string_view(two));
  EXPECT_EQ(w2.write(bad, map2->find("x.swf")), O::WrongChecksum);
  EXPECT_EQ(w2.write(good, map2->find("y.swf")), O::Recorded);
}

TEST_F(StoredFilesTest, AFailedWriteRecordsNothing) {
  put("lib", "a file where the folder should be");
  auto map = table({{"a.swf", "lib/a.1.swf", 0}});
  auto registry = store->object("downloaded");
  StoredFileWriter writer(root, store, registry);
  TarFile f("a.swf");
  f.data = vorn::platform::ByteArray(std::string_view("bytes"));
  EXPECT_EQ(writer.write(f, map.find("a.swf")), StoredFileWriter::Outcome::WriteFailed);
  EXPECT_FALSE(registry->has("a.swf"));
}

TEST_F(StoredFilesTest, WritesGoToThePoolSayWhenTheyAreBehindAndAreRecordedOnlyOnceWritten) {
  const std::size_t mb = 1 << 20;
  const std::size_t fit = StoredFileWriter::MAX_PENDING_BYTES / (mb + StoredFileWriter::FILE_OVERHEAD) + 1;
  std::vector<std::tuple<std::string, std::string, std::uint32_t>> rows;
  for (std::size_t i = 0; i < fit + 4; ++i)
    rows.emplace_back("f" + std::to_string(i), "lib/f" + std::to_string(i) + ".bin", static_cast<std::uint32_t>(mb));
  auto map = table(rows);
  auto registry = store->object("downloaded");
  auto writer = std::make_shared<StoredFileWriter>(root, store, registry);
  loop.setHoldBackgroundWork(true);
  std::vector<std::string> done;
  std::size_t fullAfter = 0;
  for (const auto& [key, stored, size] : rows) {
    auto f = std::make_shared<TarFile>(key);
    f->data = vorn::platform::ByteArray(std::vector<std::uint8_t>(size, 7));
    writer->submit(f, map.find(key), [&done, k = key](StoredFileWriter::Outcome o) {
      EXPECT_EQ(o, StoredFileWriter::Outcome::Recorded);
      done.push_back(k);
    });
    if (!fullAfter && writer->full()) fullAfter = writer->pending();
  }
  // Everything went to the pool, even past the bound: the caller was told
  // to hold back once the bound was reached, and nothing was written here.
  EXPECT_EQ(fullAfter, fit);
  EXPECT_EQ(writer->pending(), fit + 4);
  EXPECT_EQ(writer->unwrittenBytes(), (fit + 4) * (mb + StoredFileWriter::FILE_OVERHEAD));
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(registry->size(), 0u);
  EXPECT_FALSE(fs::exists(root / "lib/f0.bin")) << "not written yet";
  writer.reset();  // the caller may go; the records are still made
  loop.runBackgroundWork();
  loop.drain();
  EXPECT_EQ(done.size(), fit + 4);
  EXPECT_EQ(reopenedRegistry().size(), fit + 4);
  EXPECT_EQ(fs::file_size(root / "lib/f0.bin"), mb);
}

TEST_F(StoredFilesTest, ManySmallWritesAlsoFillTheBoundAndRoomComesBackAtHalf) {
  auto map = table({{"a", "lib/a.bin", 0}});
  auto registry = store->object("downloaded");
  auto writer = std::make_shared<StoredFileWriter>(root, store, registry);
  loop.setHoldBackgroundWork(true);
  // One byte each: their count is what fills the bound.
  const std::size_t fit = std::min(StoredFileWriter::MAX_PENDING_FILES,
                                   (StoredFileWriter::MAX_PENDING_BYTES + StoredFileWriter::FILE_OVERHEAD) /
                                       (1 + StoredFileWriter::FILE_OVERHEAD));
  for (std::size_t i = 0; i < fit; ++i) {
    EXPECT_FALSE(writer->full()) << i;
    auto f = std::make_shared<TarFile>("a");
    f->data = vorn::platform::ByteArray(std::string_view("x"));
    writer->submit(f, map.find("a"), {});
  }
  EXPECT_TRUE(writer->full());
  EXPECT_FALSE(writer->roomAgain());
  loop.runBackgroundWork(/*completionsLater=*/true);
  // Written, not yet recorded: the loop has not run the records, but the
  // room is there as soon as the workers let go of the bytes.
  EXPECT_EQ(writer->pending(), fit);
  EXPECT_EQ(writer->unwrittenBytes(), 0u);
  EXPECT_EQ(registry->size(), 0u);
  EXPECT_FALSE(writer->full());
  EXPECT_TRUE(writer->roomAgain());
  loop.drain();
  EXPECT_EQ(writer->pending(), 0u);
  EXPECT_EQ(registry->size(), 1u);
  EXPECT_FALSE(writer->full());
  EXPECT_TRUE(writer->roomAgain());
  EXPECT_EQ(vorn::test::readFile(root / "lib/a.bin"), "x");
}

}  // namespace
