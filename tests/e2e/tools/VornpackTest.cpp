// vornpack end to end: the content folder it writes, that it is the same
// for the same input, the levels file, and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/values/ByteArray.h"
#include "resources/GZIP.h"
#include "e2e/support/E2eSupport.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;
using vorn::test::readFile;
using vorn::test::TempDir;
using vorn::test::writeFile;

namespace {

using Outcome = vorn::e2e::ShellRun;
std::string quote(const std::string& s) { return vorn::test::shellQuote(s); }
// stderr joins the output because the tests look for warnings and error messages in the same
// string as the normal report.
Outcome sh(const std::string& command) { return vorn::e2e::shell(command + " 2>&1"); }

Outcome vornpack(const std::vector<std::string>& args) {
  std::string command = quote(std::string(VORN_BIN_DIR) + "/vornpack");
  for (const auto& a : args) command += " " + quote(a);
  return sh(command);
}

// The hash comes from the system's sha256sum, so the packer's own SHA-256 is checked against
// another implementation. The command prints 64 hex digits and then a file mark, which substr cuts
// off.
std::string sha256Of(const fs::path& p) { return sh("sha256sum < " + quote(p.string())).out.substr(0, 64); }

// Every file below dir, by relative path, with its bytes.
std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // Only regular files count, so an empty folder goes unnoticed. The map sorts by path, which
  // makes two trees comparable whatever order the file system lists them in.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().lexically_relative(dir).generic_string()] = readFile(e.path());
  return files;
}

// Gives each test a fresh asset folder; the tests add files to it and choose their own output
// folders beside it.
class VornpackTest : public ::testing::Test {
 protected:
  // Seven files are written, but only five are assets: a name that starts with a dot is left out,
  // and so is everything in a folder with such a name.
  VornpackTest() {
    writeFile(dir / "assets/locale.js", R"({"k": "v"})");
    writeFile(dir / "assets/lib/graphics/gui/swf/blocks.swf", std::string(5000, 'x'));
    writeFile(dir / "assets/lib/sounds/guisfx.swf", "sfx");
    writeFile(dir / "assets/lib/sounds/battle_WIN.mp3", "win");
    writeFile(dir / "assets/README", "no extension");
    writeFile(dir / "assets/.hidden", "left out");
    writeFile(dir / "assets/lib/.git/config", "left out");
  }
  std::string assets() const { return (dir / "assets").string(); }
  TempDir dir;
};

}  // namespace

TEST_F(VornpackTest, WritesTheContentFolderTheServerServes) {
  // A given label becomes the version as it stands; without one the packer makes a version of its
  // own.
  const Outcome r = vornpack({"--assets", assets(), "--out", (dir / "out").string(), "--label", "7.0-rc_1"});
  ASSERT_EQ(r.status, 0) << r.out;
  const fs::path vorn = dir / "out/vorn";
  EXPECT_EQ(readFile(vorn / "version.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<version>7.0-rc_1</version>\n");

  const json map = json::parse(readFile(vorn / "rewriterMobile.js"));
  // The five are locale.js, blocks.swf, guisfx.swf, battle_WIN.mp3 and README.
  ASSERT_EQ(map.size(), 5u) << map.dump();
  for (const auto& [name, entry] : map.items()) {
    SCOPED_TRACE(name);
    const std::string stored = entry["name"];
    const fs::path file = vorn / stored;
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(readFile(file), readFile(dir / "assets" / name));
    EXPECT_EQ(entry["size"], fs::file_size(file));
    EXPECT_EQ(entry["sha256"], sha256Of(file));
    // The stored name carries a dot and the first 8 digits of the file's hash, so changed content
    // gets a new name.
    EXPECT_NE(stored.find("." + sha256Of(file).substr(0, 8)), std::string::npos);
  }
  // The hash goes before the extension, which stays last.
  EXPECT_EQ(map["lib/graphics/gui/swf/blocks.swf"]["name"],
            "lib/graphics/gui/swf/blocks." + sha256Of(vorn / map["lib/graphics/gui/swf/blocks.swf"]["name"].get<std::string>()).substr(0, 8) + ".swf");
  // Without an extension to keep last, the hash is simply added at the end.
  EXPECT_EQ(map["README"]["name"].get<std::string>().rfind("README.", 0), 0u);
  EXPECT_FALSE(map.contains(".hidden"));

  // Every list names every asset when no levels file is given; each has a
  // gzip variant with the file name in its header and no time.
  for (const char* level : {"4", "19", "99"}) {
    SCOPED_TRACE(level);
    const std::string file = std::string("rewriterMobile_") + level + ".js";
    const std::string text = readFile(vorn / file);
    const json list = json::parse(text);
    // The same size together with each name being present means the two sets of names are equal.
    EXPECT_EQ(list.size(), map.size());
    for (const auto& [name, _] : map.items()) EXPECT_TRUE(list.contains(name)) << name;
    const std::string gz = readFile(vorn / (file + ".gz"));
    // A gzip header has 10 fixed bytes before the optional fields. The check has to stop the test
    // here, because substr throws when it starts beyond the end.
    ASSERT_GT(gz.size(), 10u);
    // Byte 3 holds the flags; FNAME says that a file name ended by a zero follows the fixed part.
    EXPECT_EQ(static_cast<unsigned char>(gz[3]) & vorn::resources::GZIP::FNAME, vorn::resources::GZIP::FNAME);
    // Bytes 4 to 7 are the modification time. A real time there would make two runs over the same
    // input differ.
    EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0'));
    // Adding the character '\0' appends a real zero byte, so both sides are one longer than the
    // name: "rewriterMobile_4.js" has 19 characters and 20 bytes are compared.
    EXPECT_EQ(gz.substr(10, file.size() + 1), file + '\0');
    vorn::platform::ByteArray packed(gz);
    EXPECT_EQ(vorn::resources::GZIP::decompress(packed).toString(), text);
  }
}

TEST_F(VornpackTest, TheSameInputGivesTheSameBytesAndChangesGiveANewVersion) {
  ASSERT_EQ(vornpack({"--assets", assets(), "--out", (dir / "a").string()}).status, 0);
  ASSERT_EQ(vornpack({"--assets", assets(), "--out", (dir / "b").string()}).status, 0);
  const auto a = tree(dir / "a");
  // Whole trees are compared, names and bytes, so a time or a random value in any output file
  // would show.
  EXPECT_EQ(a, tree(dir / "b"));
  const std::string version = readFile(dir / "a/vorn/version.xml");
  EXPECT_NE(version.find("<version>v"), std::string::npos);

  writeFile(dir / "levels.json", R"({"4": ["lib/sounds/guisfx.swf"]})");
  // The assets are the same as in the first run and only the level lists differ, so a new version
  // can come from nothing else.
  ASSERT_EQ(vornpack({"--assets", assets(), "--out", (dir / "c").string(), "--levels", (dir / "levels.json").string()}).status, 0);
  EXPECT_NE(readFile(dir / "c/vorn/version.xml"), version) << "the version covers the level lists";
  writeFile(dir / "assets/locale.js", R"({"k": "changed"})");
  // Folder a is already full from the first run, and the packer refuses such a folder without
  // --clean.
  ASSERT_EQ(vornpack({"--assets", assets(), "--out", (dir / "a").string(), "--clean"}).status, 0);
  EXPECT_NE(readFile(dir / "a/vorn/version.xml"), version);
  // The changed locale.js is stored under a new hashed name. If the old file stayed, the tree
  // would have one file more than before.
  EXPECT_EQ(tree(dir / "a").size(), a.size()) << "--clean leaves no stale stored file behind";
}

TEST_F(VornpackTest, TheLevelsFileTakesNamesAndPatterns) {
  writeFile(dir / "levels.json",
            R"({"4": ["lib/sounds/guisfx.swf", "locale.js"], "19": ["lib/sounds", "bl.cks"], "99": []})");
  // List 4 uses full names. In list 19 "lib/sounds" takes both files under that path, and the dot
  // in "bl.cks" stands for any character, so it finds blocks.swf in the middle of its path. An
  // empty array is allowed and gives an empty list.
  const Outcome r = vornpack({"--assets", assets(), "--out", (dir / "out").string(), "--levels", (dir / "levels.json").string()});
  ASSERT_EQ(r.status, 0) << r.out;
  const auto names = [&](const char* level) {
    // The JSON object keeps its keys sorted, so the names come out in alphabetical order and not
    // in the order of the levels file.
    std::vector<std::string> out;
    const json list = json::parse(readFile(dir / "out/vorn" / (std::string("rewriterMobile_") + level + ".js")));
    for (const auto& [n, _] : list.items()) out.push_back(n);
    return out;
  };
  EXPECT_EQ(names("4"), (std::vector<std::string>{"lib/sounds/guisfx.swf", "locale.js"}));
  EXPECT_EQ(names("19"), (std::vector<std::string>{"lib/graphics/gui/swf/blocks.swf", "lib/sounds/battle_WIN.mp3",
                                                   "lib/sounds/guisfx.swf"}));
  EXPECT_TRUE(names("99").empty());
}

// Starts from a finished output folder and checks after each refused run that not one byte of it
// has changed.
TEST_F(VornpackTest, RefusesWhatWouldGoWrongAndLeavesTheOutputAsItWas) {
  ASSERT_EQ(vornpack({"--assets", assets(), "--out", (dir / "out").string()}).status, 0);
  const auto before = tree(dir / "out");
  struct Case {
    std::string levels;
    std::vector<std::string> extra;
    std::string message;
  };
  // Most cases pass --clean, which permits the old output to be deleted, so they prove that the
  // levels file is checked before anything is removed. The last two leave it out and still get
  // their own message, so the label and the server path are checked before the full folder is
  // noticed.
  const Case cases[] = {
      {R"({"4": ["no/such/thing"]})", {"--clean"}, "names no asset and matches none"},
      {R"({"5": []})", {"--clean"}, "unknown level list \"5\""},
      {R"({"4": "lib"})", {"--clean"}, "must be an array"},
      {R"({"4": [""]})", {"--clean"}, "empty text"},
      {R"([1])", {"--clean"}, "one JSON object"},
      {R"({"4": [)", {"--clean"}, "the levels file is not valid JSON: unexpected end of input"},
      {R"({})", {}, "is not empty; --clean replaces it"},
      {R"({})", {"--label", "v1?x=1"}, "--label may hold only"},
      {R"({})", {"--server-path", "../up"}, "--server-path must be"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels + " " + c.message);
    // The levels file is written anew for each case; the cases about options use an empty object,
    // which is valid, so that only the option can fail.
    writeFile(dir / "levels.json", c.levels);
    std::vector<std::string> args = {"--assets", assets(), "--out", (dir / "out").string(), "--levels",
                                     (dir / "levels.json").string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Outcome r = vornpack(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(tree(dir / "out"), before);
  }
  // The path is new and empty, so the refusal comes from its place below the assets and not from
  // old content.
  EXPECT_EQ(vornpack({"--assets", assets(), "--out", (dir / "assets/out").string()}).status, 1)
      << "an output inside the assets would be packed by the next run";
  // Without --assets the command line itself is incomplete, hence 64 and not 1.
  EXPECT_EQ(vornpack({"--out", (dir / "x").string()}).status, 64);
  const Outcome help = vornpack({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: vornpack"), std::string::npos);
}

// Adds eight files to the five of the fixture, some that reach a device and some that do not, and
// compares the warnings under two sets of level lists.
TEST_F(VornpackTest, WarnsOfEachAssetNoDeviceWouldGet) {
  writeFile(dir / "assets/with space/x", "x");
  writeFile(dir / "assets/lib/\xd0\xb3\xd1\x80\xd0\xb0\xd1\x84\xd0\xb8\xd0\xba\xd0\xb0.png", "png");
  writeFile(dir / "assets/opensans.swf", "font");
  writeFile(dir / "assets/lib/graphics/gfx/low/world/tree.arp", "tree");
  writeFile(dir / "assets/lib/graphics/gui/preloaders_zone.swf", "bundle");
  writeFile(dir / "assets/lib/graphics/icons/clan_icons/c1.png", "icon");  // always from the server
  // A tar header names an entry in 100 bytes: one more and no bundle carries it.
  const std::string longest = "lib/sounds/" + std::string(85, 'y') + ".mp3";
  // "lib/sounds/" has 11 characters and ".mp3" has 4, so 85 letters make exactly 100 and 86 make
  // 101. Only the second may be warned of.
  const std::string tooLong = "lib/sounds/" + std::string(86, 'x') + ".mp3";
  ASSERT_EQ(longest.size(), 100u);
  writeFile(dir / "assets" / longest, "sound");
  writeFile(dir / "assets" / tooLong, "sound");
  const auto warnings = [](const std::string& out) {
    std::vector<std::string> found;
    // 19 is the length of "vornpack: warning: ", so each entry runs from behind the prefix to the
    // end of its line. Moving on by one character keeps find from returning the same place again.
    for (std::size_t at = 0; (at = out.find("vornpack: warning: ", at)) != std::string::npos; ++at)
      found.push_back(out.substr(at + 19, out.find('\n', at) - at - 19));
    return found;
  };
  const std::string unlisted = " is never delivered: no resource list of the launcher names it, so no update downloads it";
  const std::string unwanted =
      " is never delivered: it is kept on the device, but no download set, preload list or level list names it, so no "
      "update downloads it";

  // Every level list names every asset: what no list places stays out.
  const Outcome all = vornpack({"--assets", assets(), "--out", (dir / "all").string()});
  ASSERT_EQ(all.status, 0) << all.out;
  // The warnings are sorted by the bytes of the logical name, which puts the capital R of README
  // first. The closing count has the same prefix and so is the last entry. The 100-byte name and
  // the clan icon are missing here because both can be delivered.
  EXPECT_EQ(warnings(all.out),
            (std::vector<std::string>{
                "README" + unlisted,
                tooLong + " is never delivered: its logical name is longer than the 100 bytes a bundle's tar entry can "
                          "name, so no update downloads it",
                "lib/\xd0\xb3\xd1\x80\xd0\xb0\xd1\x84\xd0\xb8\xd0\xba\xd0\xb0.png" + unlisted,
                "opensans.swf is never delivered: the launcher takes it from its application package, never from the server",
                "with space/x" + unlisted,
                "5 of 13 assets never reach a device",
            }));
  // The level lists name the low-quality art as the launcher looks it up.
  const json list = json::parse(readFile(dir / "all/vorn/rewriterMobile_4.js"));
  // The folder "low" drops out of the listed name, so a levels file has to use the shorter path
  // too, as list 19 does below.
  EXPECT_TRUE(list.contains("lib/graphics/gfx/world/tree.arp")) << list.dump();
  EXPECT_FALSE(list.contains("lib/graphics/gfx/low/world/tree.arp"));

  // Level lists that leave out storage files nothing else wants.
  writeFile(dir / "levels.json", R"({"4": ["lib/sounds"], "19": ["lib/graphics/gfx/world/tree.arp"]})");
  const Outcome some = vornpack({"--assets", assets(), "--out", (dir / "some").string(), "--levels",
                                 (dir / "levels.json").string()});
  ASSERT_EQ(some.status, 0) << some.out;
  // The preloader bundle was covered before only because each list named every asset. With lists
  // that leave it out nothing else asks for it, and it joins the five from above to make six.
  const auto w = warnings(some.out);
  EXPECT_NE(std::find(w.begin(), w.end(), "lib/graphics/gui/preloaders_zone.swf" + unwanted), w.end()) << some.out;
  EXPECT_EQ(std::find(w.begin(), w.end(), "lib/graphics/gfx/low/world/tree.arp" + unwanted), w.end())
      << "named by its normal-quality path: " << some.out;
  EXPECT_EQ(w.back(), "6 of 13 assets never reach a device") << some.out;
  // The list holds exactly one key, the normal-quality path, with 1 as its value: list entries
  // carry no stored name or size, unlike those of the main map.
  EXPECT_EQ(json::parse(readFile(dir / "some/vorn/rewriterMobile_19.js")), json::parse(R"({"lib/graphics/gfx/world/tree.arp": 1})"));
}

TEST_F(VornpackTest, SymbolicLinksAreLeftOut) {
  writeFile(dir / "secret.txt", "outside the assets");
  // The target is a readable regular file, so being a link is the only reason to leave it out.
  fs::create_symlink(dir / "secret.txt", dir / "assets/lib/link.txt");
  const Outcome r = vornpack({"--assets", assets(), "--out", (dir / "out").string()});
  // A skipped link is reported but does not fail the run.
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("skipped symbolic link lib/link.txt"), std::string::npos) << r.out;
  EXPECT_FALSE(json::parse(readFile(dir / "out/vorn/rewriterMobile.js")).contains("lib/link.txt"));
}
