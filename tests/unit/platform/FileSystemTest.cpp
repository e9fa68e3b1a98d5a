/*
 * Tests file access: which relative names may be resolved below a root, which places are reserved,
 * atomic writes, deletion in the background and reads that carry a file stamp. The name tests are
 * tables that put each row through both the yes/no check and the resolving calls, so the two
 * cannot drift apart. Storage root and cache directory are static settings; tests that change them
 * save the old values first and restore them at the end. Reservations are not withdrawn, but they
 * lie inside each test's own temporary folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/fs/FileSystem.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
namespace fs = std::filesystem;

TEST(FileSystem, ResolveBelowRefusesNamesThatEscape) {
  struct Case {
    std::string name;
    bool safe;
  };
  // Refused are empty names, absolute paths, empty segments, backslashes, control characters, and
  // segments that are exactly "." or "..". Dots inside a longer segment are fine, as in "a/.b" or
  // "a/b..". The name with a zero byte is built with its length, 7, because otherwise the string
  // would end at the zero and become the harmless "lib/a".
  const Case cases[] = {
      {"lib/gfx/a.png", true},
      {"rewriterMobile.js", true},
      {"lib/graphics/gui/ок.swf", true},
      {"..hidden/x", true},  // a segment that merely starts with dots
      {"", false},
      {"/etc/passwd", false},
      {"../x", false},
      {"lib/../../x", false},
      {"lib/./x", false},
      {"lib//x", false},
      {"lib/x/", false},
      {"lib\\..\\x", false},
      {std::string("lib/a\0b", 7), false},
      {"lib/a\nb", false},
      {"..", false},
      {".", false},
      {"a/..", false},
      {"a/.", false},
      {"a/.b", true},
      {"a/b..", true},
      {"lib/a\x7f", false},
      {"x", true},
  };
  fs::path root = "/data/root";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileSystem::isSafeRelativeName(c.name), c.safe);
    // The three entry points must agree: a false, an empty optional and a PathError all mean the
    // same refusal.
    EXPECT_EQ(FileSystem::tryResolveBelow(root, c.name).has_value(), c.safe);
    if (c.safe) {
      auto p = FileSystem::resolveBelow(root, c.name);
      // A name that passes is simply joined to the root.
      EXPECT_EQ(p, root / c.name);
    } else {
      EXPECT_THROW(FileSystem::resolveBelow(root, c.name), PathError);
    }
  }
}

TEST(FileSystem, StoredNamesNeverNameTheLaunchersOwnPlaces) {
  vorn::test::TempDir dir;
  const fs::path root = dir / "storage";
  const fs::path cache = dir / "cache";
  // Saved before the setters run, so that the end of the test can put them back.
  const fs::path oldRoot = FileSystem::storageRoot(), oldCache = FileSystem::cacheDirectory();
  FileSystem::setStorageRoot(root);
  FileSystem::setCacheDirectory(cache);
  FileSystem::reservePath(root / ".store");             // a folder and all below it
  FileSystem::reservePath(root / "rewriterMobile.js");  // a file
  // Reserved below the cache directory, yet it also blocks "logs/console.log" for the storage
  // root: a name is compared with the reservations of both.
  FileSystem::reservePath(cache / "logs" / "console.log");
  struct Case {
    std::string name;
    bool stored;
  };
  // Matching goes by whole segments, in both directions. ".store" blocks ".store/sub/x" but not
  // ".storex/a", and the reserved console.log also blocks its folder "logs". The last row already
  // fails for its "..".
  const Case cases[] = {
      {"lib/gfx/a.png", true},
      {".storex/a", true},  // a neighbour of a reserved folder
      {"rewriterMobile.js.1", true},
      {"lib/rewriterMobile.js", true},
      {".store", false},
      {".store/vornzone.journal", false},
      {".store/vornzone.snapshot", false},
      {".store/sub/x", false},
      {"rewriterMobile.js", false},
      {"rewriterMobile.js/x", false},
      {"logs", false},  // holds a reserved file: deleting it would take that too
      {"logs/console.log", false},
      {"../storage/.store/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileSystem::isStoredName(c.name), c.stored);
    // A check object built for many names must answer as the single call does.
    EXPECT_EQ(FileSystem::StoredNameCheck()(c.name), c.stored) << "asked of many at once";
    EXPECT_EQ(FileSystem::tryResolveStoredName(root, c.name).has_value(), c.stored);
    if (c.stored)
      EXPECT_EQ(FileSystem::resolveStoredName(root, c.name), root / c.name);
    else
      EXPECT_THROW(FileSystem::resolveStoredName(root, c.name), PathError);
  }
  // The launcher's own writes are no stored names: the plain check lets them.
  EXPECT_TRUE(FileSystem::tryResolveBelow(root, "rewriterMobile.js").has_value());
  EXPECT_TRUE(FileSystem::isReserved(root / ".store" / "x"));
  // This takes a full path and not a name, so ".." is folded first: lib/../.store is .store.
  EXPECT_TRUE(FileSystem::isReserved(root / "lib" / ".." / ".store"));
  EXPECT_FALSE(FileSystem::isReserved(root / "lib"));
  FileSystem::setStorageRoot(oldRoot);
  FileSystem::setCacheDirectory(oldCache);
}

// The check keeps what the reserved paths mean below each root: it must
// follow a root that moves, a path reserved later, and roots given in a form
// that is not normal.
TEST(FileSystem, StoredNamesFollowTheRootsAndReservationsAsTheyChange) {
  vorn::test::TempDir dir;
  const fs::path oldRoot = FileSystem::storageRoot(), oldCache = FileSystem::cacheDirectory();
  // Two storage roots that take turns, so one set of reservations can be judged against each.
  const fs::path first = dir / "first", second = dir / "second", cache = dir / "cache";
  FileSystem::setCacheDirectory(cache);
  FileSystem::reservePath(first / ".store");
  FileSystem::reservePath(second / "own" / "map.js");
  FileSystem::reservePath(dir / "all");  // a root below it has no stored names at all
  struct Case {
    std::string what;
    fs::path root;
    std::string name;
    bool stored;
  };
  // A reservation counts only through the current root: "own/map.js" is free below first but taken
  // below second, where that very path is reserved. Each root must be brought to normal form
  // first, or the rows with a trailing slash or ".." would miss the match.
  const Case cases[] = {
      {"reserved below the first root", first, ".store/a", false},
      {"free below the first root", first, "own/map.js", true},
      {"the root moved: the first root's reservation no longer applies", second, ".store/a", true},
      {"the root moved: the second root's reservation applies", second, "own/map.js", false},
      {"a folder holding a reserved file", second, "own", false},
      {"a neighbour of a reserved file", second, "own/map.js.old", true},
      {"a root given with a trailing slash", fs::path(second.string() + "/"), "own/map.js", false},
      {"a root given through '..'", dir / "x" / ".." / "second", "own/map.js", false},
      {"a root below a reserved folder", dir / "all" / "root", "lib/a.png", false},
      {"a root beside a reserved folder", dir / "allx", "lib/a.png", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing is reserved again between rows, so anything remembered for the previous root has to
    // be worked out anew.
    FileSystem::setStorageRoot(c.root);
    EXPECT_EQ(FileSystem::isStoredName(c.name), c.stored);
    EXPECT_EQ(FileSystem::StoredNameCheck()(c.name), c.stored) << "asked of many at once";
  }
  FileSystem::setStorageRoot(second);
  EXPECT_TRUE(FileSystem::isStoredName("lib/late.png"));
  // Taken while "lib/late.png" is still free. It keeps that view, and its generation number lets a
  // holder find out that the reservations have changed since.
  const FileSystem::StoredNameCheck before;
  EXPECT_EQ(before.generation(), FileSystem::storedNamesGeneration());
  FileSystem::reservePath(second / "lib" / "late.png");
  EXPECT_FALSE(FileSystem::isStoredName("lib/late.png")) << "a path reserved after a check counts at once";
  EXPECT_TRUE(before("lib/late.png")) << "a check taken before answers as of then";
  EXPECT_NE(before.generation(), FileSystem::storedNamesGeneration()) << "and says it is stale";
  EXPECT_FALSE(FileSystem::StoredNameCheck()("lib/late.png"));
  EXPECT_FALSE(FileSystem::isStoredName("lib")) << "nor may the folder holding it be a stored name";
  FileSystem::reservePath(cache / "tmp");
  EXPECT_FALSE(FileSystem::isStoredName("tmp/x")) << "the cache directory's reservations count too";
  FileSystem::setStorageRoot(oldRoot);
  FileSystem::setCacheDirectory(oldCache);
}

TEST(FileSystem, AtomicWriteCreatesFoldersAndReplacesWholly) {
  vorn::test::TempDir dir;
  // Neither a nor b exists yet; the write has to create them.
  auto p = dir / "a/b/c.bin";
  FileSystem::writeFileAtomic(p, "first");
  EXPECT_EQ(FileSystem::readFile(p), "first");
  FileSystem::writeFileAtomic(p, std::string(100000, 'x'));
  EXPECT_EQ(FileSystem::fileSize(p).value(), 100000u);
  // No temporary file is left beside it.
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir / "a/b")) {
    (void)e;
    ++entries;
  }
  // Just c.bin itself, after two writes.
  EXPECT_EQ(entries, 1);
}

TEST(FileSystem, FailedWriteKeepsTheOldFile) {
  vorn::test::TempDir dir;
  auto p = dir / "keep.txt";
  FileSystem::writeFileAtomic(p, "old");
  // A folder where the parent should be makes the write fail.
  vorn::test::writeFile(dir / "blocker", "x");
  // The blocker is a regular file, so no folder can be made below its name and the write throws.
  // The file next to it must keep its content.
  EXPECT_THROW(FileSystem::writeFileAtomic(dir / "blocker/sub/f", "new"), FileError);
  EXPECT_EQ(FileSystem::readFile(p), "old");
  // A missing file is an error, not an empty string.
  EXPECT_THROW(FileSystem::readFile(dir / "missing"), FileError);
}

class FileSystemLoopTest : public vorn::test::LoopTest {};

TEST_F(FileSystemLoopTest, BackgroundDeletionReportsOnTheLoop) {
  vorn::test::TempDir dir;
  vorn::test::writeFile(dir / "tree/x/y.txt", "1");
  vorn::test::writeFile(dir / "tree/z.txt", "2");
  // Holds the deletion back, so the state between the request and its completion can be checked
  // without a race.
  loop.setHoldBackgroundWork(true);
  bool done = false;
  // A value the callback does not deliver on success, to tell an empty error from no report at
  // all.
  std::string error = "unset";
  FileSystem::removeInBackground(dir / "tree", [&](const std::string& e) {
    done = true;
    error = e;
  });
  EXPECT_FALSE(done);
  EXPECT_TRUE(FileSystem::exists(dir / "tree"));
  // Does the held deletion and also delivers the callback.
  loop.runBackgroundWork();
  EXPECT_TRUE(done);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(FileSystem::exists(dir / "tree"));
  // False because there is nothing left to remove.
  EXPECT_FALSE(FileSystem::remove(dir / "tree"));
}

// A whole read with the file's stamp and zeroed room behind the text, in
// one part or several; a later look matches only while the file is the one
// read.
TEST(FileSystem, AStampedReadGivesTheBytesRoomAfterThemAndTheFilesStamp) {
  vorn::test::TempDir dir;
  // 200003 divides evenly by neither 3 nor 8, so the parts differ in length and a rounding slip at
  // the end would show.
  std::string large(200003, 'm');
  // Steps through all 26 letters (a, h, o, v, c, ...), so a part put in the wrong place shows
  // unless it is off by a multiple of 26.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i * 7 % 26);
  // Empty and one-byte files are also read in 3 and 8 parts, more parts than there are bytes.
  for (const std::string& content : {std::string(), std::string("x"), large}) {
    for (const std::size_t parts : {1, 3, 8}) {
      SCOPED_TRACE(std::to_string(content.size()) + " bytes in " + std::to_string(parts) + " parts");
      const fs::path p = dir / "map.js";
      vorn::test::writeFile(p, content);
      FileSystem::Stamp stamp;
      const auto bytes = FileSystem::readFileStamped(p, 64, stamp, parts);
      EXPECT_EQ(bytes.view(), content);
      EXPECT_EQ(bytes.spare, 64u);
      // Looks past the content on purpose: the 64 spare bytes belong to the buffer and must be
      // zero.
      EXPECT_EQ(std::string(bytes.data.get() + bytes.size, 64), std::string(64, '\0'));
      EXPECT_EQ(FileSystem::stampOf(p), stamp);
      // The file also grows by one byte, so it differs in more than its write time.
      vorn::test::writeFile(p, content + "!");
      EXPECT_NE(FileSystem::stampOf(p), stamp) << "rewritten";
    }
  }
  FileSystem::Stamp stamp;
  EXPECT_THROW(FileSystem::readFileStamped(dir / "missing", 64, stamp), FileError);
  // A folder is refused like a missing file.
  EXPECT_THROW(FileSystem::readFileStamped(dir.path(), 64, stamp), FileError);
  EXPECT_FALSE(FileSystem::stampOf(dir.path()).has_value()) << "no regular file";
}
