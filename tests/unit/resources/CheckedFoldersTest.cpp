// What the clean-up keeps of the storage's folders for the next start: read
// back as it was written, and nothing at all from bytes that are not such a
// file; the rule for when a listing stands for its folder.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "platform/values/LittleEndian.h"
#include "resources/update/CheckedFolders.h"
#include "support/TestSupport.h"

using namespace vorn::resources;

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// Two folders that differ in all but the listing time and the change and modification times. names
// must be kept equal to the number of names added to the fingerprint, as nothing here derives one
// from the other.
std::vector<CheckedFolders::Folder> someFolders() {
  CheckedFolders::Folder a;
  a.path = "lib/graphics/gui";
  // The odd 17 and 99 are nanoseconds. An encoding that kept whole seconds would lose them and
  // fail the round trip.
  a.stamp = {true, 2049, 131, 1766600000 * kSecond + 17, 1766600000 * kSecond + 99};
  a.listedAt = a.stamp.changed + 5 * kSecond;
  a.names = 2;
  a.fingerprint.add("a.1.png");
  a.fingerprint.add("b.2.png");
  CheckedFolders::Folder root = a;
  root.path = "";
  root.stamp.inode = 2;
  root.names = 1;
  // root began as a copy of a, so the two names already in its fingerprint have to go before its
  // own is added.
  root.fingerprint = {};
  root.fingerprint.add("locale.3.js");
  return {a, root};
}

// Bytes with a check sum that holds over whatever came before it.
std::string sealed(std::string body) {
  vorn::platform::putU32(body, static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return body;
}

TEST(CheckedFoldersTest, ReadBackAsWrittenAndNothingFromAnyOtherBytes) {
  const auto folders = someFolders();
  const std::string bytes = CheckedFolders::encode(folders);
  ASSERT_EQ(CheckedFolders::decode(bytes), folders);
  // An empty list is valid content: it decodes to a list with nothing in it, which differs from
  // the missing result that bad bytes give.
  ASSERT_EQ(CheckedFolders::decode(CheckedFolders::encode({})), std::vector<CheckedFolders::Folder>{});

  // Drops the four checksum bytes at the end. The altered bodies are sealed again, so they pass
  // the checksum and must be refused by the checks behind it.
  const std::string body = bytes.substr(0, bytes.size() - 4);
  std::string otherFormat = body;
  otherFormat[4] = 2;
  std::string tooMany = body;
  // Byte 8 belongs to the folder count. It now claims 50 folders where the bytes hold two, so the
  // count cannot be trusted before the remaining length is checked.
  tooMany[8] = 50;
  struct Case {
    std::string what;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"cut short", bytes.substr(0, bytes.size() - 1)},
      {"cut in a folder", sealed(body.substr(0, body.size() - 9))},
      {"a byte more", sealed(body + "x")},
      {"another format", sealed(otherFormat)},
      {"another file", sealed("VZM1" + body.substr(4))},
      {"more folders than bytes", sealed(tooMany)},
  };
  for (const auto& c : cases) EXPECT_FALSE(CheckedFolders::decode(c.bytes)) << c.what;
  // Flips a single bit in each byte in turn, the checksum's own bytes included. A CRC-32 detects
  // any single-bit change, so no position may slip through.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string flipped = bytes;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x10);
    EXPECT_FALSE(CheckedFolders::decode(flipped)) << "byte " << i;
  }

  vorn::test::TempDir dir;
  // load() turns a missing or damaged file into an empty list, so unlike decode() it does not tell
  // its caller that something was wrong.
  EXPECT_TRUE(CheckedFolders::load(dir / "none").empty());
  vorn::test::writeFile(dir / "damaged", bytes.substr(1));
  EXPECT_TRUE(CheckedFolders::load(dir / "damaged").empty());
  CheckedFolders::save(dir / "kept", folders);
  EXPECT_EQ(CheckedFolders::load(dir / "kept"), folders);
}

TEST(CheckedFoldersTest, AListingStandsForItsFolderOnlyWhenItStartedWellAfterItsLastChange) {
  const std::int64_t t = 1766600000 * kSecond;
  // Modified at t but changed one second later. A listing at t + SETTLE_NS is late enough for the
  // first time and not for the second, so it is refused; exactly SETTLE_NS after the change is
  // accepted.
  const FolderStamp stamp{true, 1, 2, t, t + kSecond};
  struct Case {
    std::int64_t listedAt;
    bool settled;
  } cases[] = {
      {t + kSecond + CheckedFolders::SETTLE_NS, true},
      {t + kSecond + CheckedFolders::SETTLE_NS - 1, false},  // the change time counts too
      {t + CheckedFolders::SETTLE_NS, false},
      {t, false},
      {t - kSecond, false},  // a clock put back
  };
  for (const auto& c : cases) EXPECT_EQ(CheckedFolders::settled(stamp, c.listedAt), c.settled) << c.listedAt - t;
  EXPECT_FALSE(CheckedFolders::settled(FolderStamp{}, t + 100 * kSecond)) << "a folder that was not there";
}

// Adding the same names in another order gives an equal fingerprint. ab and ac hold two names
// each, so their difference must come from the names and not from the count.
TEST(CheckedFoldersTest, TheFingerprintIsOfTheSetOfNames) {
  CheckedFolders::Fingerprint ab, ba, a, ac;
  ab.add("a.1.png");
  ab.add("b.2.png");
  ba.add("b.2.png");
  ba.add("a.1.png");
  a.add("a.1.png");
  ac.add("a.1.png");
  ac.add("c.3.png");
  EXPECT_EQ(ab, ba);
  EXPECT_NE(ab, a);
  EXPECT_NE(ab, ac);
}

}  // namespace
