/*
 * Checks the reader that turns a resource map, a JSON object of logical names with stored name,
 * size and digest, into a table and a report of what it had to leave out or replace. Small
 * documents fix the rules for single members, repeated names and broken text; a large generated
 * map and a directory of test documents are then compared with what a JSON tree parser makes of
 * the same text. The last part reads maps in several pieces at once and holds the outcome against
 * a reading in one piece. A problem inside an entry goes to the report and reading goes on, while
 * a document that is no JSON object ends in a ResourceMapError.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/values/Json.h"
#include "support/BuiltInTexts.h"
#include "resources/MapChecksums.h"
#include "resources/ResourceConfigAndroid.h"
#include "resources/ResourceMapReader.h"

using namespace vorn::resources;
using vorn::platform::Json;

namespace {

using vorn::test::builtInText;

// The reader is gone when the table is returned, so what the tests then look up must not depend on
// the reader's buffers.
ResourceTable readMap(std::string_view json, ResourceMapReport* report = nullptr) {
  ResourceMapReader reader;
  return reader.read(json, report);
}

// Only ResourceMapError is turned into text. Any other exception passes through and fails the
// calling test, which keeps the reader to that one error type.
std::string errorOf(std::string_view json) {
  try {
    readMap(json);
  } catch (const ResourceMapError& e) {
    return e.what();
  }
  return "accepted";
}

// Binary mode keeps line ends and malformed bytes as they are on disk; they are part of what the
// documents test.
std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(ResourceMapReader, ReadsEntriesInDocumentOrderAndIgnoresOtherMembers) {
  const std::string json = R"({
    "lib/graphics/gui/swf/blocks.swf": {"name": "lib/graphics/gui/swf/blocks.1f3a9c.swf", "size": 53211,
                                        "sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},
    "locale.js": {"size": 0, "name": "locale.77e0aa.js"},
    "lib/\u0437\u0432\u0443\u043a/a\"b.mp3": {"n\u0061me": "lib/snd/\u00e9.mp3", "extra": [1, {"x": null}, true, -2.5e3, "s"]},
    "VornMobileClasses.swf": {"name": "VornMobileClasses.0aa1.swf", "size": 4294967295},
    "big.bin": {"name": "big.1.bin", "size": 1e3, "note": 123456789012345678901234567890}
  })";
  ResourceMapReport report;
  const auto table = readMap(json, &report);
  EXPECT_TRUE(report.clean());
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table.list()[0].key, "lib/graphics/gui/swf/blocks.swf");
  EXPECT_EQ(table.list()[0].md5Name, "lib/graphics/gui/swf/blocks.1f3a9c.swf");
  EXPECT_EQ(table.list()[0].size, 53211u);
  EXPECT_EQ(table.list()[1].key, "locale.js");
  EXPECT_EQ(table.find("locale.js")->md5Name, "locale.77e0aa.js");
  const auto* escaped = table.find("lib/\xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA/a\"b.mp3");
  ASSERT_NE(escaped, nullptr);
  EXPECT_EQ(escaped->md5Name, "lib/snd/\xC3\xA9.mp3");
  // This entry has no size, which counts as 0 and is not a problem, as the clean report above
  // shows.
  EXPECT_EQ(escaped->size, 0u);
  EXPECT_EQ(table.find("VornMobileClasses.swf")->size, 4294967295u);
  EXPECT_EQ(table.find("big.bin")->size, 1000u);
  // Reading alone leaves every path mark unset. They depend on the configuration's lists and are
  // set when the table is prepared, as a later test checks.
  for (const auto& e : table.list()) {
    EXPECT_FALSE(e.pathInServer || e.pathInApp || e.pathInStorage || e.pathInPreload || e.pathInGui);
  }
  EXPECT_TRUE(readMap("{}").empty());
  EXPECT_TRUE(readMap(" \n{ } \t").empty());
}

TEST(ResourceMapReader, LeavesOutEntriesWithoutAStoredNameAndReportsThem) {
  struct Case {
    const char* value;
    bool kept;
    std::uint32_t size;
    const char* reason;  // empty: nothing to report
  };
  // A bad size costs only the size, while a bad name costs the whole entry. A size that is missing
  // or null becomes 0 without a report; 4294967296, one past the range, becomes 0 with one. A
  // number in quotes is not converted.
  const Case cases[] = {
      {R"({"name":"s","size":12})", true, 12, ""},
      {R"({"name":"s"})", true, 0, ""},
      {R"({"name":"s","size":null})", true, 0, ""},
      {R"({"name":"s","size":0})", true, 0, ""},
      {R"({"name":"s","size":-1})", true, 0, "\"size\" is not a whole number from 0 to 4294967295; 0 is kept"},
      {R"({"name":"s","size":1.5})", true, 0, "\"size\" is not a whole number from 0 to 4294967295; 0 is kept"},
      {R"({"name":"s","size":4294967296})", true, 0, "\"size\" is not a whole number from 0 to 4294967295; 0 is kept"},
      {R"({"name":"s","size":"12"})", true, 0, "\"size\" is not a whole number from 0 to 4294967295; 0 is kept"},
      {R"({"name":"s","size":[12]})", true, 0, "\"size\" is not a whole number from 0 to 4294967295; 0 is kept"},
      {R"({"size":12})", false, 0, "\"name\" is missing"},
      {R"({})", false, 0, "\"name\" is missing"},
      {R"({"name":12})", false, 0, "\"name\" is not a text"},
      {R"({"name":null})", false, 0, "\"name\" is not a text"},
      {R"({"name":{"name":"s"}})", false, 0, "\"name\" is not a text"},
      {R"({"name":""})", false, 0, "\"name\" is empty"},
      {R"({"name":"s","name":7})", false, 0, "\"name\" is not a text"},  // the last member counts
      {R"({"name":7,"name":"s"})", true, 0, ""},
      {R"("s")", false, 0, "entry is not an object"},
      {R"(12)", false, 0, "entry is not an object"},
      {R"(null)", false, 0, "entry is not an object"},
      {R"(["s", 12])", false, 0, "entry is not an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The value under test stands between two sound entries. If the reader lost its place while
    // skipping the value, "after" would be missing.
    const std::string json = std::string(R"({"before":{"name":"b"},"k":)") + c.value + R"(,"after":{"name":"a"}})";
    ResourceMapReport report;
    const auto table = readMap(json, &report);
    EXPECT_TRUE(table.contains("before"));
    EXPECT_TRUE(table.contains("after"));
    ASSERT_EQ(table.contains("k"), c.kept);
    if (c.kept) {
      EXPECT_EQ(table.find("k")->size, c.size);
    }
    const std::string reason = c.reason;
    EXPECT_EQ(report.clean(), reason.empty());
    // A case has at most one problem, so the two counters are 0 or 1 and tell whether the entry
    // was left out or kept with its size replaced.
    EXPECT_EQ(report.skippedEntries, c.kept ? 0u : 1u);
    EXPECT_EQ(report.sizeReplaced, c.kept && !reason.empty() ? 1u : 0u);
    if (!reason.empty()) {
      ASSERT_EQ(report.samples.size(), 1u);
      EXPECT_EQ(report.samples[0].key, "k");
      EXPECT_EQ(report.samples[0].reason, reason);
    }
  }
}

TEST(ResourceMapReader, CountsEveryProblemButNamesOnlyTheFirstFew) {
  std::string json = "{";
  // The entries "k0" to "k99" have a size but no name, so 100 are skipped, and "last" remains as
  // the only one in the table.
  for (int i = 0; i < 100; ++i) json += "\"k" + std::to_string(i) + "\":{\"size\":1},";
  json += "\"last\":{\"name\":\"x\"}}";
  ResourceMapReport report;
  const auto table = readMap(json, &report);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(report.skippedEntries, 100u);
  // The counter goes on to 100 while the samples stop at the limit, which bounds the report's size
  // for a map that is wrong throughout. The first problems are the ones kept.
  ASSERT_EQ(report.samples.size(), ResourceMapReport::kMaxSamples);
  EXPECT_EQ(report.samples[0].key, "k0");
}

TEST(ResourceMapReader, ARepeatedLogicalNameTakesItsLastMember) {
  struct Case {
    const char* json;
    const char* keys;      // the list's keys, in order
    const char* aName;     // stored name of "a", or empty when absent
  };
  // The value comes from the last member and the place from the first. In the first case "a" is
  // listed before "b" with the name "a2". If the last member is no entry, an earlier good one does
  // not count either. The fourth case shows that even a first member of null holds the place: the
  // order is "ab", not "ba".
  const Case cases[] = {
      {R"({"a":{"name":"a1","size":1},"b":{"name":"b1"},"a":{"name":"a2","size":2}})", "ab", "a2"},
      {R"({"a":{"name":"a1"},"b":{"name":"b1"},"a":{"size":3}})", "b", ""},
      {R"({"a":{"name":"a1"},"b":{"name":"b1"},"a":5,"a":{"name":"a3"}})", "ab", "a3"},
      {R"({"a":null,"b":{"name":"b1"},"a":{"name":"a2"}})", "ab", "a2"},
      {R"({"a":null,"b":{"name":"b1"},"a":7})", "b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto table = readMap(c.json);
    std::string keys;
    // The keys are single letters, so joining them shows order, absence and repeats in one short
    // text.
    for (const auto& e : table.list()) keys += e.key;
    EXPECT_EQ(keys, c.keys);
    const auto* a = table.find("a");
    EXPECT_EQ(a ? std::string(a->md5Name) : std::string(), c.aName);
  }
}

TEST(ResourceMapReader, KeepsEachEntrysDigestFromTheSamePass) {
  // The second digest ends in a capital letter. It is accepted, and comes back in small letters
  // because the table keeps the digest's bytes and not its text.
  const std::string a(64, 'a'), b = std::string(63, 'b') + "B";
  const std::string json = R"({
    "a": {"name": "a.1", "sha256": ")" + a + R"("},
    "b": {"sha256": ")" + b + R"(", "name": "b.1", "size": 4},
    "short": {"name": "s.1", "sha256": "abc"},
    "notHex": {"name": "n.1", "sha256": ")" + std::string(63, 'a') + R"(g"},
    "notText": {"name": "t.1", "sha256": 12},
    "none": {"name": "x.1"},
    "again": {"name": "g.1", "sha256": ")" + a + R"("},
    "again": {"name": "g.2", "sha256": ")" + b + R"("},
    "dropped": {"name": "d.1", "sha256": ")" + b + R"("},
    "dropped": {"name": "d.2", "sha256": "zz"}
  })";
  ResourceMapReport report;
  const auto table = readMap(json, &report);
  // "none" is the answer both for a missing entry and for an entry without a digest, so the tests
  // below look the entry up separately where the difference matters.
  const auto hexOf = [&](const char* key) {
    const auto* e = table.find(key);
    const auto* d = e ? table.sha256(*e) : nullptr;
    return d ? MapChecksums::hex(*d) : std::string("none");
  };
  EXPECT_EQ(hexOf("a"), a);
  EXPECT_EQ(hexOf("b"), std::string(63, 'b') + "b");  // members in any order, either case
  EXPECT_EQ(hexOf("none"), "none");
  // A digest that is no digest leaves the entry, unchecked, and is reported.
  for (const char* k : {"short", "notHex", "notText"}) {
    EXPECT_EQ(hexOf(k), "none") << k;
    EXPECT_NE(table.find(k), nullptr) << k;
  }
  // A repeated name's digest goes with its last member's stored name.
  EXPECT_EQ(table.find("again")->md5Name, "g.2");
  EXPECT_EQ(hexOf("again"), std::string(63, 'b') + "b");
  EXPECT_EQ(table.find("dropped")->md5Name, "d.2");
  EXPECT_EQ(hexOf("dropped"), "none");
  // The four are "short", "notHex", "notText" and the second "dropped". An entry with no digest
  // member at all, like "none", is not counted.
  EXPECT_EQ(report.digestsDropped, 4u);
  EXPECT_EQ(report.skippedEntries, 0u);
  // A lost digest alone is enough to make the report unclean, even with no entry skipped.
  EXPECT_FALSE(report.clean());
}

TEST(ResourceMapReader, RejectsDocumentsThatAreNotJsonOrNotAnObject) {
  const auto nested = [](int n) {
    // The brackets sit inside two objects, so n brackets make n + 2 levels.
    return R"({"a":{"name":"x","z":)" + std::string(n, '[') + std::string(n, ']') + "}}";
  };
  struct Case {
    std::string json;
    const char* message;
  };
  // Documents with raw broken bytes are written as ordinary literals, since a raw string would
  // keep "\xff" as four characters. Depth has two limits with different messages: 1010 brackets
  // pass the parser but exceed the reader's 1000 levels, while 1100 already count as invalid JSON.
  const Case cases[] = {
      {"", "resource map is not valid JSON"},
      {"   ", "resource map is not valid JSON"},
      {"{", "resource map is not valid JSON"},
      {R"({"a":{"name":"x"})", "resource map is not valid JSON"},
      {R"({"a":{"name":"x"}} x)", "resource map is not valid JSON"},
      {R"({}{})", "resource map is not valid JSON"},
      {R"({"a":{"name":"x"}})" "]", "resource map is not valid JSON"},
      {R"({"a":{"name":"x"},})", "resource map is not valid JSON"},
      {R"({"a" {"name":"x"}})", "resource map is not valid JSON"},
      {"{\"\xff\":{\"name\":\"x\"}}", "resource map is not valid JSON"},
      {"{\"a\":{\"name\":\"x\",\"z\":\"\xc3\"}}", "resource map is not valid JSON"},
      {R"({"a":{"name":"x","z":"\q"}})", "resource map is not valid JSON"},
      {R"({"a":{"name":"x","z":-01}})", "resource map is not valid JSON"},
      {R"({"a":{"name":"x","z":tru}})", "resource map is not valid JSON"},
      {R"({"a":{"name":"x","z":[1,]}})", "resource map is not valid JSON"},
      {R"({"a":{"name":"x","size":1.}})", "resource map is not valid JSON"},
      {R"({"a":{"name":"x\u"}})", "resource map is not valid JSON"},
      {"{\"a\":{\"name\":\"x\ty\"}}", "resource map is not valid JSON"},
      {nested(1100), "resource map is not valid JSON"},
      {nested(1010), "resource map nests deeper than 1000 levels"},
      {"[]", "resource map is not a JSON object"},
      {R"([{"a":{"name":"x"}}])", "resource map is not a JSON object"},
      {"12", "resource map is not a JSON object"},
      {R"("text")", "resource map is not a JSON object"},
      {"null", "resource map is not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json.substr(0, 60));
    // Only the beginning is compared, because a message about invalid JSON goes on with a detail
    // after it.
    EXPECT_EQ(errorOf(c.json).substr(0, std::string(c.message).size()), c.message);
  }
  // With the two objects around them, 990 brackets make 992 levels, still within the 1000 allowed.
  EXPECT_EQ(readMap(nested(990)).size(), 1u);
}

TEST(ResourceMapReader, AgreesWithAJsonTreeOnALargeMap) {
  // The seed is fixed, so each run builds the same map and a failure can be repeated.
  std::mt19937 rng(7);
  Json map = Json::object();
  for (int i = 0; i < 20000; ++i) {
    // 20000 draws from 50000 numbers give some keys twice. The later value then replaces the
    // earlier one, so the sizes below are compared with the tree's and not with 20000.
    std::string key = "lib/graphics/gfx/low/world/obj_" + std::to_string(rng() % 50000);
    // Every 97th key gets two-byte characters, a quote, a backslash and a line break, so that its
    // text in the JSON differs from the decoded name.
    if (i % 97 == 0) key += "/\xD0\xB7\"\\\n";
    map[key] = {{"name", key + "." + std::to_string(rng()) + ".png"}, {"size", rng() % 100000}};
    if (i % 5 == 0) map[key]["sha256"] = std::string(64, 'a');
  }
  const std::string json = map.dump();
  ResourceMapReader reader;
  // A second read reuses the reader's buffers; the third reads in place, from
  // a string without spare capacity, which must come out unchanged.
  for (int round = 0; round < 3; ++round) {
    // The report is new in each round, so the clean check speaks for that round's reading alone.
    ResourceMapReport report;
    std::string inPlace = json;
    inPlace.shrink_to_fit();
    // In the first two rounds the text given to read is a temporary that is gone after this
    // statement. The lookups below therefore also show that the table does not point into it.
    const auto table = round == 2 ? reader.readInPlace(inPlace, &report) : reader.read(round ? json : json + "   ", &report);
    EXPECT_EQ(inPlace, json);
    EXPECT_TRUE(report.clean());
    ASSERT_EQ(table.size(), map.size());
    for (const auto& [key, value] : map.items()) {
      const auto* p = table.find(key);
      ASSERT_NE(p, nullptr) << key;
      EXPECT_EQ(p->md5Name, value["name"].get<std::string>());
      EXPECT_EQ(p->size, value["size"].get<std::uint32_t>());
    }
    // The same reader takes a tiny document right after the large one, so anything left over in
    // its buffers would show here or in the next round.
    EXPECT_TRUE(reader.read("{\"a\":{\"name\":\"b\"}}").contains("a"));
  }
}

// Documents from a parser test suite: those every parser must reject are
// rejected with a clear error, those it must accept are read (or found not
// to be an object), the rest either way; none crashes.
TEST(ResourceMapReader, HandlesEveryDocumentOfAJsonTestSuite) {
  const std::filesystem::path dir = std::filesystem::path(VORN_SHARED_DIR) / "corpus/json-testsuite";
  // Without the directory the loop would have nothing to walk through, so the test stops here and
  // names the path.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int files = 0, objects = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    SCOPED_TRACE(file);
    const std::string text = fileText(entry.path());
    ++files;
    // The tree parser is the judge of validity; it throws more than parse
    // errors (a number out of range), so everything counts as a rejection.
    Json tree;
    bool valid = true;
    try {
      tree = Json::parse(text);
    } catch (const std::exception&) {
      valid = false;
    }
    ResourceMapReport report;
    std::string error;
    try {
      const auto table = readMap(text, &report);
      ++objects;
      // A table may come only from a document the tree parser accepts as an object. Anything else
      // the reader let through is a failure, whatever the file's name says.
      EXPECT_TRUE(valid && tree.is_object());
      // Exactly the members with a stored name are entries, each with the
      // value the tree keeps for its name.
      if (valid) {
        std::size_t entries = 0;
        for (const auto& [key, value] : tree.items()) {
          // These are the reader's own conditions for an entry, spelled out on the tree: an object
          // whose "name" is a text and not empty.
          const bool isEntry = value.is_object() && value.contains("name") && value["name"].is_string() &&
                               !value["name"].get<std::string>().empty();
          ASSERT_EQ(table.contains(key), isEntry) << key;
          if (isEntry) {
            EXPECT_EQ(table.find(key)->md5Name, value["name"].get<std::string>());
            ++entries;
          }
        }
        // With each key checked above, equal counts mean that the table holds no entry the tree
        // does not have.
        EXPECT_EQ(table.size(), entries);
      }
    } catch (const ResourceMapError& e) {
      error = e.what();
    }
    // The first letter of the file name carries the suite's verdict: "n" must be rejected and "y"
    // accepted. Files with another letter only have to satisfy the checks above and the form of
    // the error.
    if (file[0] == 'n') {
      EXPECT_FALSE(error.empty());
    }
    if (file[0] == 'y') {
      // Valid JSON with another value at the top, such as an array, is still an error for a
      // resource map, and must get the message that says so.
      EXPECT_TRUE(error.empty() || error == "resource map is not a JSON object") << error;
      EXPECT_EQ(error.empty(), tree.is_object());
    }
    if (!error.empty()) {
      EXPECT_TRUE(error.rfind("resource map is not valid JSON: ", 0) == 0 ||
                  error == "resource map is not a JSON object")
          << error;
    }
  }
  // The exact number guards against a directory that is only partly there. It has to change
  // together with the set of documents.
  EXPECT_EQ(files, 318);
  // Most checks on entries run only when a table was read, so some documents must have got that
  // far.
  EXPECT_GT(objects, 10);
}

TEST(ResourceMapReader, PrepareExtendsTheListsOnlyForAMapItCouldRead) {
  ResourceConfigAndroid config({builtInText, "/low", "/75"});
  const auto before = config.downloadDirs;
  // The map is read before the lists are extended. In the other order a failed attempt would leave
  // its additions behind, and a second try would append them again.
  EXPECT_THROW(prepareTable("[not a map", config, 4), ResourceMapError);
  EXPECT_EQ(config.downloadDirs, before);

  const auto table = prepareTable(R"({"lib/sounds/level_up.mp3":{"name":"lib/sounds/level_up.a1.mp3","size":9},
                                     "lib/graphics/gui/swf/body.swf":{"name":"lib/graphics/gui/swf/body.b2.swf"}})",
                                  config, 4);
  // Level 4 is the highest that adds downloadDirs0, which holds "lib/sounds/level_up.mp3" but not
  // the body file.
  EXPECT_EQ(config.downloadDirs.size(), before.size() + config.downloadDirs0.size());
  const auto* sound = table.find("lib/sounds/level_up.mp3");
  // Both files fall under appStorageDirs, one through "lib/sounds" and the other through
  // "lib/graphics/gui/swf". Beyond that the sound is named in downloadDirs0 and the body in
  // preloadDirs, so each gets one further mark and not the other's.
  EXPECT_TRUE(sound->pathInStorage && sound->pathInGui && !sound->pathInPreload);
  const auto* body = table.find("lib/graphics/gui/swf/body.swf");
  EXPECT_TRUE(body->pathInStorage && body->pathInPreload && !body->pathInGui);
}

namespace {

// A map as the packer writes it, one entry per line, of `entries` entries
// (about 100 bytes each); `member(i)` may replace the i-th line's text.
std::string mapLines(int entries, const std::function<std::string(int)>& member = {},
                     const std::string& lineEnd = "\n") {
  std::string json = "{" + lineEnd;
  for (int i = 0; i < entries; ++i) {
    // An empty answer from `member` means the usual line, so a caller need only give text for the
    // lines it wants to change.
    std::string line = member ? member(i) : std::string();
    if (line.empty())
      line = "\"lib/graphics/gfx/low/world/obj" + std::to_string(i) + ".png\":{\"name\":\"lib/graphics/gfx/low/world/obj" +
             std::to_string(i) + ".a1b2c3d4.png\",\"size\":" + std::to_string(i * 7) +
             (i % 3 ? "" : ",\"sha256\":\"" + std::string(64, "0123456789abcdef"[i % 16]) + "\"") + "}";
    // The last entry has no comma, and the closing brace stands on a line of its own. Some cases
    // below insert text at positions counted from that ending.
    json += line + (i + 1 < entries ? "," : "") + lineEnd;
  }
  return json + "}";
}

// Holds copies as plain text, so two readings can be compared after their tables and reports are
// gone.
struct Outcome {
  std::vector<std::string> entries;  // key, stored name, size and digest of each, in order
  std::size_t skipped = 0, sizes = 0, digests = 0, parts = 0;
  std::vector<std::string> samples;
  std::string error;
};

// When the reading fails, only the error is filled in: the report lives inside the try block, and
// the lists and counts stay empty. Two failed readings are thus equal if their messages are.
Outcome outcomeOf(const std::function<ResourceTable(ResourceMapReport&)>& read) {
  Outcome o;
  try {
    ResourceMapReport report;
    const auto table = read(report);
    for (const auto& e : table.list()) {
      const auto* d = table.sha256(e);
      o.entries.push_back(std::string(e.key) + " " + std::string(e.md5Name) + " " + std::to_string(e.size) + " " +
                          (d ? MapChecksums::hex(*d) : "-"));
    }
    o.skipped = report.skippedEntries;
    o.sizes = report.sizeReplaced;
    o.digests = report.digestsDropped;
    o.parts = report.parts;
    for (const auto& s : report.samples) o.samples.push_back(s.key + ": " + s.reason);
  } catch (const ResourceMapError& e) {
    o.error = e.what();
  }
  return o;
}

}  // namespace

// Decoded in parts at once, a map gives what it gives decoded whole: the
// same entries in the same order, the same report, the same error; cut
// only between top-level members, and the text as it was afterwards.
TEST(ResourceMapReader, AMapDecodedInPartsGivesWhatItGivesWhole) {
  // With this many entries the special lines at 10 and at 5999 lie in different parts, so their
  // effects have to be brought together when the parts are joined.
  const int n = 6000;  // about 600 KB: room for eight parts
  const auto last = [&](int i) { return i == n - 1; };
  // This one line is longer than an eighth of the whole text, so an evenly spaced cut is bound to
  // fall inside it.
  const std::string longEntry = R"("long":{"name":")" + std::string(200000, 'n') + R"("})";
  struct Case {
    std::string what;
    std::string json;
    std::size_t parts;  // the parts it should be decoded in, asking for 8
  };
  // Each entry takes four lines, so a line end here mostly lies inside an entry and is no place to
  // cut. The map is valid and must still be read, in one part.
  const std::string pretty = [&] {
    std::string j = "{\n";
    for (int i = 0; i < n; ++i)
      j += "  \"k" + std::to_string(i) + "\": {\n    \"name\": \"s" + std::to_string(i) + "\",\n    \"size\": 1\n  }" +
           (i + 1 < n ? ",\n" : "\n");
    return j + "}";
  }();
  const Case cases[] = {
      {"one entry per line", mapLines(n), 8},
      {"lines ending in CR LF", mapLines(n, {}, "\r\n"), 8},
      {"a name repeated far apart: its last member, its first place",
       mapLines(n, [&](int i) { return i == 10 || last(i) ? R"("twice":{"name":")" + std::to_string(i) + R"("})" : ""; }),
       8},
      {"a name left out by its last member, far from its first",
       mapLines(n, [&](int i) { return i == 10 ? R"("gone":{"name":"x"})" : last(i) ? R"("gone":{"size":1})" : ""; }), 8},
      {"problems in every part, more than are named",
       mapLines(n, [](int i) { return i % 200 == 0 ? "\"bad" + std::to_string(i) + R"(":{"size":-1,"sha256":7})" : ""; }),
       8},
      {"on one line", [&] {
         // Without line ends there is no place to cut, so a long text alone does not lead to
         // several parts.
         std::string j = mapLines(n);
         std::erase(j, '\n');
         return j;
       }(),
       1},
      {"line ends inside the entries", pretty, 1},
      // A long line holds a cut's aim: the cut comes at the line end after
      // it, where an empty member list follows.
      {"a long line, then a comma before the closing brace", [&] {
         std::string j = mapLines(n, [&](int i) { return last(i) ? longEntry : ""; });
         // The text ends in a line end and the brace, so two from the end is just after the last
         // entry. The comma there makes the JSON invalid, and the error must be the one a whole
         // reading gives.
         return j.insert(j.size() - 2, ",");
       }(),
       1},
      {"a long line, then a line with a comma only", [&] {
         std::string j = mapLines(n, [&](int i) { return i == n / 2 ? longEntry : ""; });
         // The 2 steps over the comma and line end after the long entry, so the added comma stands
         // alone on the next line.
         return j.insert(j.find(longEntry) + longEntry.size() + 2, ",\n");
       }(),
       1},
      {"an empty member list at the start", "{\n,\n" + mapLines(n).substr(2), 1},
      {"a broken entry near the end",
       mapLines(n, [&](int i) { return i == n - 5 ? R"("x":{"name":"y",})" : ""; }), 1},
      {"text after the object", mapLines(n) + "\n{}", 1},
      {"brackets for braces", [&] {
         // Only the first and last characters change, so every line in between still looks like a
         // member. A reading in parts that did not check the ends would accept it.
         std::string j = mapLines(n);
         j.front() = '[';
         j.back() = ']';
         return j;
       }(),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome whole = outcomeOf([&](ResourceMapReport& r) { return ResourceMapReader().read(c.json, &r); });
    // readInParts takes a writable text and is told separately how long the map is and how much
    // room follows it. The padding provides that room and is not part of the map.
    std::string text = c.json + std::string(ResourceMapReader::READ_AHEAD, ' ');
    const Outcome parted = outcomeOf([&](ResourceMapReport& r) {
      return ResourceMapReader().readInParts(text.data(), c.json.size(), ResourceMapReader::READ_AHEAD, 8, &r);
    });
    // The reader may change the text while it works, but must put it back, also when the reading
    // ends in an error.
    EXPECT_EQ(text.substr(0, c.json.size()), c.json) << "the text is as it was";
    EXPECT_EQ(parted.error, whole.error);
    // Compared as a truth value so that a failure prints the two counts and not thousands of
    // entries.
    EXPECT_TRUE(parted.entries == whole.entries) << parted.entries.size() << " entries against " << whole.entries.size();
    EXPECT_EQ(parted.samples, whole.samples);
    EXPECT_EQ(std::tie(parted.skipped, parted.sizes, parted.digests), std::tie(whole.skipped, whole.sizes, whole.digests));
    // A failed reading leaves no count of parts in its outcome, so the expected number is checked
    // only for maps that can be read.
    if (whole.error.empty()) {
      EXPECT_EQ(parted.parts, c.parts);
    }
  }
}
