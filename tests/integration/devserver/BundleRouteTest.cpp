// vornzone-devserver's POST /bundle against curl and tar: the archive's
// entries, what is left out, and every fault mode as a client sees it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/values/ByteArray.h"
#include "resources/tar/TarParser.h"
#include "support/BundleDevServer.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using vorn::test::BundleDevServer;
using vorn::test::TempDir;

namespace {

using Shell = vorn::test::ShellOutcome;
std::string quote(const std::string& s) { return vorn::test::shellQuote(s); }
Shell sh(const std::string& command) { return vorn::test::runShell(command); }

// Fills n bytes from a linear congruential generator, so the same n and seed give the same content
// on each run and a file can be checked by value. Unsigned arithmetic wraps by definition, and the
// byte is taken from bit 16 upwards because the low bits of such a generator repeat after a short
// period.
std::string bytes(std::size_t n, char seed) {
  std::string s(n, '\0');
  unsigned x = static_cast<unsigned char>(seed) * 2654435761u;
  for (auto& c : s) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  return s;
}

// A content folder the way vornpack lays it out: the resource map and the
// stored files below the server folder.
struct Content {
  // Declared before server, whose initializer reads dir; members are built in the order of
  // declaration.
  TempDir dir;
  fs::path server;
  nlohmann::json map = nlohmann::json::object();

  // An empty serverFolder puts the map and the stored files straight into the temporary folder
  // instead of a folder below it.
  explicit Content(const std::string& serverFolder = "vorn") : server(serverFolder.empty() ? dir.path() : dir / serverFolder) {}
  // With writeFile false the map still gets its entry, with the size of the content passed, but
  // nothing is put on disk. That is how a test makes a name that is known yet cannot be served.
  // Adding a logical name twice replaces its entry.
  void add(const std::string& logical, const std::string& stored, const std::string& content, bool writeFile = true) {
    if (writeFile) vorn::test::writeFile(server / stored, content);
    map[logical] = {{"name", stored}, {"size", content.size()}};
  }
  // Writes the map as it stands now, so an entry added later is missing from the file until the
  // next save.
  void save() { vorn::test::writeFile(server / "rewriterMobile.js", map.dump()); }
};

struct Entry {
  std::string name;
  std::string data;
  // Compares name and data, which lets a whole list of entries be checked with one EXPECT_EQ.
  bool operator==(const Entry&) const = default;
};

// Reads body as a tar archive. When the parser throws, complete becomes false and the entries it
// had collected by then are still returned, so a cut archive can be examined too. complete must
// not be null.
std::vector<Entry> parseTar(const std::string& body, bool* complete) {
  auto source = std::make_shared<vorn::platform::ByteArray>(std::string_view(body));
  vorn::resources::TarParser parser(source);
  *complete = true;
  try {
    parser.read();
  } catch (const std::exception&) {
    *complete = false;
  }
  std::vector<Entry> out;
  for (const auto& f : parser.files()) out.push_back({f->name, f->data.toString()});
  return out;
}

struct Post {
  // Stays -1 when the shell's output could not be read as two numbers, so a failed run is not
  // taken for curl's success, 0.
  int curl = -1;  // curl's exit status
  int http = 0;
  std::string body;
  double seconds = 0;
};

// curl -X POST --data file=...&file=... with a time limit.
Post post(const BundleDevServer& server, const std::vector<std::string>& names, const TempDir& work,
          int maxSeconds = 10) {
  // The names are joined as they are, without percent-encoding: {"a", "b"} becomes file=a&file=b.
  // A name with '&', '%' or '+' in it would reach the server as something else.
  std::string form;
  for (const auto& n : names) form += (form.empty() ? "" : "&") + std::string("file=") + n;
  vorn::test::writeFile(work / "form.txt", form);
  fs::path bodyFile = work / "body.bin";
  // A run that writes no body must not find the one of the post before it, since the same work
  // folder is used again.
  fs::remove(bodyFile);
  auto start = std::chrono::steady_clock::now();
  // curl prints the HTTP status and the echo adds its exit status, so a stalled answer gives "200
  // 28", which the sscanf below splits into http and curl. The form goes through a file, which
  // keeps long requests off the command line.
  auto r = sh("curl -s -N --max-time " + std::to_string(maxSeconds) + " -o " + quote(bodyFile.string()) +
              " -w '%{http_code}' -X POST --data @" + quote((work / "form.txt").string()) + " " +
              quote(server.bundleUrl()) + "; echo \" $?\"");
  Post p;
  p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::sscanf(r.out.c_str(), "%d %d", &p.http, &p.curl);
  // Without a file the body stays empty, which is also what an answer of no bytes amounts to.
  if (fs::exists(bodyFile)) p.body = vorn::test::readFile(bodyFile);
  return p;
}

class BundleRouteTest : public ::testing::Test {
 protected:
  BundleRouteTest() {
    // Tar pads data to blocks of 512 bytes: 1000 bytes need padding to 1024, while the 512 of the
    // next file fill their block exactly.
    content.add("lib/gui/a.swf", "lib/gui/a.11aa.swf", bytes(1000, 'a'));
    content.add("lib/gui/b.swf", "lib/gui/b.22bb.swf", bytes(512, 'b'));
    content.add("locale.js", "locale.33cc.js", bytes(70000, 'c'));
    content.add("n/" + std::string(98, 'x'), "long.bin", bytes(10, 'd'));   // exactly 100 bytes
    content.add("n/" + std::string(99, 'y'), "longer.bin", bytes(10, 'e'));  // 101: no room in the name field
    // The stored name climbs out of the server folder to a file that does exist, so its absence
    // from the archive cannot be put down to a missing file.
    content.add("escape", "../outside.bin", "", false);
    vorn::test::writeFile(content.dir / "outside.bin", "not below the server folder");
    content.add("gone.png", "gone.44dd.png", "", false);
    content.save();
  }
  // Looks the stored name up in the map and reads that file. The logical name must have been added
  // with its file; for an unknown one the conversion of the null name throws.
  std::string stored(const std::string& logical) {
    return vorn::test::readFile(content.server / content.map[logical]["name"].get<std::string>());
  }

  Content content;
  TempDir work;
};

TEST_F(BundleRouteTest, StreamsTheKnownNamesInRequestOrderAndLeavesOutTheRest) {
  BundleDevServer server(content.dir.str(), {}, work.str());
  const std::string hundred = "n/" + std::string(98, 'x');
  auto r = post(server, {"locale.js", "unknown.swf", "escape", "lib/gui/b.swf", "gone.png",
                         "n/" + std::string(99, 'y'), hundred, "lib/gui/a.swf", "lib/gui/b.swf"},
                work);
  ASSERT_EQ(r.curl, 0);
  EXPECT_EQ(r.http, 200);
  bool complete = false;
  auto entries = parseTar(r.body, &complete);
  EXPECT_TRUE(complete);
  // Five of the nine names asked for: four are left out, and lib/gui/b.swf, asked for twice, comes
  // twice.
  std::vector<Entry> want = {{"locale.js", stored("locale.js")},
                             {"lib/gui/b.swf", stored("lib/gui/b.swf")},
                             {hundred, stored(hundred)},
                             {"lib/gui/a.swf", stored("lib/gui/a.swf")},
                             {"lib/gui/b.swf", stored("lib/gui/b.swf")}};
  EXPECT_EQ(entries, want);
  auto log = server.errors();
  for (const char* why : {"skipped unknown.swf: not in the resource map", "skipped escape: its stored name",
                          "skipped gone.png: its stored file", "does not fit a tar name field"})
    EXPECT_NE(log.find(why), std::string::npos) << why << "\n" << log;

  // Other tools read it as a ustar archive (checksums, magic) too.
  if (sh("command -v tar >/dev/null").status == 0) {
    // Lists the body.bin that post() left in the work folder, so this has to run before another
    // post replaces it.
    auto listed = sh("tar -tf " + quote((work / "body.bin").string()));
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "locale.js\nlib/gui/b.swf\n" + hundred + "\nlib/gui/a.swf\nlib/gui/b.swf\n");
  }
  ASSERT_TRUE(server.waitForRequests(1));
  auto asked = server.bundleRequests();
  ASSERT_EQ(asked.size(), 1u);
  // The request record keeps the nine names as asked, including those that were skipped and the
  // repeated one.
  EXPECT_EQ(asked[0].size(), 9u);
}

TEST_F(BundleRouteTest, FindsAMapAtTheContentRootAndTakesLargeRequests) {
  Content flat("");
  std::vector<std::string> names;
  for (int i = 0; i < 600; ++i) {
    names.push_back("lib/sounds/s" + std::to_string(i) + ".mp3");
    // Sizes run from 1 to 7 bytes, for example 2 for i = 8. The seed wraps after 256 files, which
    // does no harm as this test compares names, not contents.
    flat.add(names.back(), "lib/sounds/s" + std::to_string(i) + ".cafe.mp3", bytes(1 + i % 7, static_cast<char>(i)));
  }
  flat.save();
  BundleDevServer server(flat.dir.str(), {}, work.str());
  auto r = post(server, names, work);  // about 17 kB of form, past the library's own 8 kB limit
  ASSERT_EQ(r.curl, 0);
  EXPECT_EQ(r.http, 200);
  bool complete = false;
  auto entries = parseTar(r.body, &complete);
  EXPECT_TRUE(complete);
  // Must stop the test on a mismatch, because the loop below indexes entries by the positions of
  // names.
  ASSERT_EQ(entries.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(entries[i].name, names[i]);
}

TEST_F(BundleRouteTest, FaultModesAsAClientSeesThem) {
  const std::vector<std::string> names = {"lib/gui/a.swf", "locale.js", "lib/gui/b.swf"};
  struct Case {
    std::vector<std::string> faults;
    int curl;  // 0 done, 28 time limit, 56 receive error (reset)
    int http;
    std::size_t bodySize;  // npos: the whole archive
    bool tar;              // the body is the archive (or its first bytes)
    // A lower bound alone, since a busy machine can make a run longer. For the stall it equals the
    // limit of 2 s that is given to post() below.
    double atLeastSeconds;
  };
  // No body can have this size, so it can stand for "do not compare the size".
  const std::size_t whole = std::string::npos;
  std::vector<Case> cases = {
      {{"cut:1500"}, 0, 200, 1500, true, 0},
      {{"cut:0"}, 0, 200, 0, true, 0},
      {{"stall:3000"}, 28, 200, 3000, true, 2},
      {{"reset:2000"}, 56, 200, 2000, true, 0},
      {{"garbage"}, 0, 200, 16 * 1024, false, 0},
      {{"status:503"}, 0, 503, whole, false, 0},
      {{"delay:600"}, 0, 200, whole, true, 0.6},
      {{"drip:100000", "cut:50000"}, 0, 200, 50000, true, 0.45},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.faults[0]);
    BundleDevServer server(content.dir.str(), k.faults, work.str());
    auto r = post(server, names, work, 2);
    EXPECT_EQ(r.curl, k.curl);
    EXPECT_EQ(r.http, k.http);
    EXPECT_GE(r.seconds, k.atLeastSeconds);
    bool complete = false;
    // The whole archive is over 70000 bytes, so each cut falls inside it. With cut:1500 the first
    // header takes 512 bytes and 988 of the file's 1000 follow, so the parser cannot finish even
    // the first entry.
    auto entries = parseTar(r.body, &complete);
    if (k.bodySize != whole) {
      EXPECT_EQ(r.body.size(), k.bodySize);
    }
    // The row cut:0 enters none of these branches; for it the size check above is the whole test
    // of the body.
    if (k.tar && k.bodySize == whole) {
      EXPECT_TRUE(complete);
      EXPECT_EQ(entries.size(), 3u);
    } else if (k.tar && k.bodySize > 0) {
      // The first bytes of the same archive as without a fault.
      EXPECT_EQ(r.body.substr(0, 100).find("lib/gui/a.swf"), 0u);
      EXPECT_FALSE(complete);
    } else if (!k.tar) {
      EXPECT_TRUE(entries.empty());
    }
  }
}

TEST_F(BundleRouteTest, RefusesBadFaultValues) {
  for (const char* bad : {"cut:x", "drip:0", "status:42", "garbage:1", "cut:1,stall:2"}) {
    SCOPED_TRACE(bad);
    std::vector<std::string> faults;
    std::string b = bad;
    // "cut:1,stall:2" becomes the two faults cut:1 and stall:2. Both kinds are accepted singly in
    // the test above, so here it is the pair that has to be refused.
    if (auto comma = b.find(','); comma != std::string::npos)
      faults = {b.substr(0, comma), b.substr(comma + 1)};
    else
      faults = {b};
    EXPECT_THROW(BundleDevServer(content.dir.str(), faults, work.str()), std::runtime_error);
  }
}

}  // namespace
