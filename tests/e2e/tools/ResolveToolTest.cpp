// vornzone-tool resolve over a map made by vornpack: the answer and flags
// per name at a level, with and without a downloaded registry, and that it
// writes nothing anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e/support/E2eSupport.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using Outcome = vorn::e2e::ShellRun;
// Paths of the temporary folder go through the shell, so they are quoted before they join a
// command.
std::string quote(const std::string& s) { return vorn::test::shellQuote(s); }
Outcome sh(const std::string& command) { return vorn::e2e::shell(command); }

// Packs three small assets once for each test and asks the tool about the resulting map.
class ResolveToolTest : public ::testing::Test {
 protected:
  ResolveToolTest() {
    // The three paths stand for three rules: a folder wanted only above a certain level, a
    // preloaded file, and a background whose storage depends on the scale. Moving one of them
    // changes the expected flags.
    vorn::test::writeFile(dir / "assets/lib/graphics/gfx/low/creature/male_1.arp", "arp");
    vorn::test::writeFile(dir / "assets/lib/graphics/gui/swf/blocks.swf", "swf");
    vorn::test::writeFile(dir / "assets/lib/graphics/gfx/backgrounds/100/sky.jpg", "sky");
    sh(quote(std::string(VORN_BIN_DIR) + "/vornpack") + " --assets " + quote((dir / "assets").string()) + " --out " +
       quote((dir / "out").string()) + " >/dev/null 2>&1");
    map = (dir / "out/vorn/rewriterMobile.js").string();
  }
  // One JSON object per output line.
  std::vector<json> resolve(const std::string& args, int* status = nullptr) {
    // Both XDG folders point at paths nobody creates, so finding them later would mean the tool
    // wrote there. stderr is dropped to keep the output pure JSON lines.
    const Outcome r = sh("XDG_DATA_HOME=" + quote((dir / "data").string()) + " XDG_CACHE_HOME=" +
                         quote((dir / "cachehome").string()) + " " + quote(std::string(VORN_BIN_DIR) + "/vornzone-tool") +
                         " resolve --map " + quote(map) + " --server-path http://127.0.0.1:9/vorn/ " + args + " 2>/dev/null");
    if (status) *status = r.status;
    std::vector<json> out;
    std::size_t start = 0;
    // Each newline closes one object: "{}\n{}\n" gives two. Text after the last newline is
    // ignored, and a line that is not JSON makes parse throw, which fails the test.
    for (std::size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(json::parse(r.out.substr(start, nl - start)));
    return out;
  }
  vorn::test::TempDir dir;
  std::string map;
};

}  // namespace

TEST_F(ResolveToolTest, AnswersPerNameAtTheLevelWithoutDownloading) {
  int status = 0;
  const auto at4 = resolve("--level 4 lib/graphics/gfx/low/creature/male_1.arp lib/graphics/gui/swf/blocks.swf "
                           "opensans.swf lib/graphics/gfx/backgrounds/100/sky.jpg",
                           &status);
  ASSERT_EQ(status, 0);
  // The answers come in the order of the arguments, so the indexes below follow the command line.
  ASSERT_EQ(at4.size(), 4u);
  const json& arp = at4[0];
  EXPECT_EQ(arp["name"], "lib/graphics/gfx/low/creature/male_1.arp");
  // Only the part before the content hash is compared: vornpack puts the hash between "male_1."
  // and the extension, and it changes with the asset's bytes.
  EXPECT_EQ(arp["url"].get<std::string>().rfind("http://127.0.0.1:9/vorn/lib/graphics/gfx/low/creature/male_1.", 0), 0u);
  EXPECT_EQ(arp["pathInStorage"], true);
  EXPECT_EQ(arp["pathInGui"], false) << "the low creature folder is downloaded above level 4 only";
  EXPECT_EQ(at4[1]["pathInPreload"], true);
  // vornpack was given no such asset, so the map has no entry and the name comes back as its own
  // URL.
  EXPECT_EQ(at4[2]["url"], "opensans.swf");
  EXPECT_EQ(at4[3]["pathInStorage"], false) << "at a scale of 1 only the 75 % backgrounds are kept";
  // The exact count catches a field that is added or lost without a change here.
  EXPECT_EQ(arp.size(), 7u);

  // Level 5 is the first above the limit of 4, so the same name now gets the flag.
  EXPECT_EQ(resolve("--level 5 lib/graphics/gfx/low/creature/male_1.arp")[0]["pathInGui"], true);
  EXPECT_EQ(resolve("--dpi-scale 2 lib/graphics/gfx/backgrounds/100/sky.jpg")[0]["pathInStorage"], true);

  // The registry below has the map's shape but carries the stored name only. With the file listed
  // there, the answer points into the app storage instead of the server.
  const json stored = json::parse(vorn::test::readFile(map))["lib/graphics/gui/swf/blocks.swf"]["name"];
  vorn::test::writeFile(dir / "downloaded.json",
                        json{{"lib/graphics/gui/swf/blocks.swf", {{"name", stored}}}}.dump());
  EXPECT_EQ(resolve("--downloaded " + quote((dir / "downloaded.json").string()) + " lib/graphics/gui/swf/blocks.swf")[0]["url"],
            "app-storage:/" + stored.get<std::string>());
  EXPECT_FALSE(fs::exists(dir / "data")) << "nothing is written to a storage root";
  EXPECT_FALSE(fs::exists(dir / "cachehome"));
}

TEST_F(ResolveToolTest, RejectsBadArguments) {
  // The first case gives no name at all. The others end in a usable name, so the option before it
  // is the only thing that can be refused.
  for (const std::string bad : {"", "--level x a", "--dpi-scale 0 a", "--bogus a", "--downloaded /no/such/file a"}) {
    SCOPED_TRACE(bad);
    int status = 0;
    // Nothing may be printed before the arguments are accepted, or a caller could take part of an
    // answer for the whole.
    EXPECT_TRUE(resolve(bad, &status).empty());
    EXPECT_NE(status, 0);
  }
}
