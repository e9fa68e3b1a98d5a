// The stored map's table kept beside it: read back as it was written, for
// the very file it was made of, and nothing for any other file or for bytes
// that are not such a table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "resources/MapImage.h"
#include "resources/ResourceMapReader.h"
#include "support/TestSupport.h"

using namespace vorn::resources;
using vorn::platform::FileSystem;

namespace {

const char* kMap = R"({
"a.swf":{"name":"lib/a.1.swf","size":3,"sha256":"00000000000000000000000000000000000000000000000000000000000000ff"},
"b.png":{"name":"lib/b.2.png","size":-1},
"c.js":{"size":4},
"a.swf":{"name":"lib/a.3.swf","size":5},
"d.mp3":{"name":"lib/d.4.mp3","sha256":"no"}
})";

FileSystem::Stamp stamp() { return {1, 2, 3, 4, 5}; }

std::vector<std::string> entriesOf(const ResourceTable& t) {
  std::vector<std::string> out;
  for (const auto& e : t.list()) {
    const auto* d = t.sha256(e);
    out.push_back(std::string(e.key) + " " + std::string(e.md5Name) + " " + std::to_string(e.size) + " " +
                  (d ? MapChecksums::hex(*d) : "-"));
  }
  return out;
}

std::optional<MapImage::Decoded> decodeCopy(const std::string& bytes, const FileSystem::Stamp& s, std::uint32_t sample) {
  auto owner = std::make_shared<const std::string>(bytes);
  return MapImage::decode(*owner, owner, s, sample);
}

}  // namespace

TEST(MapImage, GivesBackTheTableAndReportItWasMadeOf) {
  ResourceMapReport report;
  const ResourceTable table = ResourceMapReader().read(kMap, &report);
  const std::uint32_t sample = MapImage::sampleOf(kMap);
  const std::string image = MapImage::encode(table, report, stamp(), sample);
  auto decoded = decodeCopy(image, stamp(), sample);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(entriesOf(decoded->table), entriesOf(table));
  for (const auto& e : table.list()) EXPECT_NE(decoded->table.find(e.key), nullptr) << e.key;
  EXPECT_EQ(decoded->table.find("c.js"), nullptr);
  EXPECT_EQ(decoded->report.skippedEntries, report.skippedEntries);
  EXPECT_EQ(decoded->report.sizeReplaced, report.sizeReplaced);
  EXPECT_EQ(decoded->report.digestsDropped, report.digestsDropped);
  ASSERT_EQ(decoded->report.samples.size(), report.samples.size());
  for (std::size_t i = 0; i < report.samples.size(); ++i) {
    EXPECT_EQ(decoded->report.samples[i].key, report.samples[i].key);
    EXPECT_EQ(decoded->report.samples[i].reason, report.samples[i].reason);
  }
  // The text lies in the owner's bytes, which live on with the table.
  auto owner = std::make_shared<const std::string>(image);
  std::weak_ptr<const std::string> kept = owner;
  auto again = MapImage::decode(*owner, owner, stamp(), sample);
  owner.reset();
  ASSERT_TRUE(again);
  EXPECT_FALSE(kept.expired());
  EXPECT_EQ(entriesOf(again->table), entriesOf(table));
}

TEST(MapImage, IsTakenForNoOtherFileAndNoOtherBytes) {
  ResourceMapReport report;
  const ResourceTable table = ResourceMapReader().read(kMap, &report);
  const std::uint32_t sample = MapImage::sampleOf(kMap);
  const std::string image = MapImage::encode(table, report, stamp(), sample);
  std::vector<FileSystem::Stamp> others(5, stamp());
  others[0].device = 9;
  others[1].inode = 9;
  others[2].size = 9;
  others[3].modified = 9;
  others[4].changed = 9;
  for (const auto& s : others) EXPECT_FALSE(decodeCopy(image, s, sample));
  EXPECT_FALSE(decodeCopy(image, stamp(), sample + 1)) << "another sample of the map";
  // Any byte changed, any end cut off.
  for (std::size_t at = 0; at < image.size(); at += 7) {
    std::string damaged = image;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_FALSE(decodeCopy(damaged, stamp(), sample)) << "byte " << at;
  }
  for (std::size_t n = 0; n < image.size(); n += 5) EXPECT_FALSE(decodeCopy(image.substr(0, n), stamp(), sample)) << n;
  EXPECT_FALSE(decodeCopy(image + "x", stamp(), sample));
}

// The table's own bytes are checked for what CRC does not vouch for: a
// table written by someone else must not point outside itself.
TEST(MapImage, ATableThatPointsOutsideItselfIsNoTable) {
  ResourceTable::Builder b;
  b.add("k", "stored", 1);
  b.add("m", "n", 2, nullptr);
  const ResourceTable table = std::move(b).build();
  std::string bytes;
  table.encode(bytes);
  auto owner = std::make_shared<const std::string>(bytes);
  ASSERT_TRUE(ResourceTable::decode(*owner, owner));
  const auto patched = [&](std::size_t at, std::uint32_t v) {
    std::string p = bytes;
    for (int i = 0; i < 4; ++i) p[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return p;
  };
  // 24 bytes of counts, then 24 bytes per entry: key at, key length, name
  // at, name length, size, digest slot.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a key beyond the text", patched(24, 1000)},
      {"a key longer than the text", patched(28, 1000)},
      {"a name beyond the text", patched(32, 1000)},
      {"an empty stored name", patched(36, 0)},
      {"a digest that is not there", patched(44, 1)},
      {"more entries than bytes", patched(0, 3)},
      {"more text than bytes", patched(16, 99)},
      {"fewer entries than bytes", patched(0, 1)},
  };
  for (const auto& [what, p] : cases) {
    auto o = std::make_shared<const std::string>(p);
    EXPECT_FALSE(ResourceTable::decode(*o, o)) << what;
  }
}

// The sample taken of a map's bytes as read is the one its file gives later.
TEST(MapImage, TheSampleOfTheBytesIsTheSampleOfTheFile) {
  vorn::test::TempDir dir;
  std::string large(300000, 'x');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i * 13 % 26);
  for (const std::string& text : {std::string(), std::string(kMap), large}) {
    SCOPED_TRACE(text.size());
    vorn::test::writeFile(dir / "map.js", text);
    EXPECT_EQ(MapImage::sampleOfFile(dir / "map.js"), MapImage::sampleOf(text));
  }
  std::string end = large;
  end[large.size() - 1] = '!';
  EXPECT_NE(MapImage::sampleOf(end), MapImage::sampleOf(large));
  EXPECT_FALSE(MapImage::sampleOfFile(dir / "missing.js"));
}
