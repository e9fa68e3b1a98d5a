// The vornzone command line: what it refuses before anything runs.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/E2eSupport.h"
#include "support/TestSupport.h"

using namespace vorn;

// The help text belongs on standard output alone, so standard error has to stay empty.
TEST(LauncherCli, HelpDocumentsTheOptionsAndEndsWith0) {
  test::TempDir dir;
  e2e::ChildProcess p({e2e::binary("vornzone"), "--help"}, dir.path(), "help");
  EXPECT_EQ(p.wait(std::chrono::seconds(10)), 0);
  auto out = p.stdoutText();
  for (const char* word : {"--app-dir", "--profile", "--headless", "--screenshots", "--script", "--exit-when",
                           "--timeout", "--call-log", "tapOn", "Exit status"})
    EXPECT_NE(out.find(word), std::string::npos) << word;
  EXPECT_EQ(p.stderrText(), "");
}

// Each case adds one mistake to an otherwise usable command line and expects status 64, the
// customary code for a usage error, with a message that names the mistake.
TEST(LauncherCli, BadArgumentsProfilesAndScriptsAreUsageErrors) {
  test::TempDir dir;
  test::writeFile(dir / "bad-profile.json", R"({"screen": {"width": 1920, "height": 1080, "dpi": 0}})");
  test::writeFile(dir / "huge-profile.json", R"({"screen": {"width": 100000, "height": 1080}})");
  // The misspelt field is deliberate: an unknown name must be reported, not silently ignored.
  test::writeFile(dir / "typo-profile.json", R"({"screen": {"width": 1920}, "extentions": {}})");
  // Steps are counted from 1 in messages, so the bad key, at index 1, is reported as step 2.
  test::writeFile(dir / "bad-script.json", R"([{"sleep": 10}, {"key": "home"}])");
  // This script is valid in itself; it is refused only because the command line names no folder
  // for its screenshots.
  test::writeFile(dir / "shot-script.json", R"([{"screenshot": "a"}])");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--timeout", "soon"}, "--timeout needs a number of seconds"},
      {{"--profile", (dir / "bad-profile.json").string()},
       "bad-profile.json: screen.dpi: must be between 60 and 1000 dots per inch"},
      {{"--profile", (dir / "huge-profile.json").string()}, "huge-profile.json: screen.width: must be between 1 and 8192"},
      {{"--profile", (dir / "typo-profile.json").string()}, "typo-profile.json: unknown field \"extentions\""},
      {{"--profile", (dir / "missing.json").string()}, "missing.json: cannot read the device profile"},
      {{"--script", (dir / "bad-script.json").string()}, "bad-script.json: step 2: \"key\" must be one of"},
      {{"--script", (dir / "shot-script.json").string()}, "the script takes screenshots: give --screenshots DIR"},
      {{"--app-dir", (dir / "nowhere").string()}, "is not a folder"},
  };
  for (const auto& c : cases) {
    // The storage folder is named but not created, which lets the last check show that no run got
    // as far as making it.
    std::vector<std::string> argv = {e2e::binary("vornzone"), "--headless", "--storage", (dir / "st").string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    e2e::ChildProcess p(argv, dir.path(), "bad");
    EXPECT_EQ(p.wait(std::chrono::seconds(10)), 64) << c.args[0];
    // Only part of the text is compared, because messages about files may put the temporary
    // folder's path in front. EXPECT lets the remaining cases run after a failure.
    EXPECT_NE(p.stderrText().find(c.message), std::string::npos) << p.stderrText();
  }
  // Nothing was started: not even the storage folder exists.
  EXPECT_FALSE(std::filesystem::exists(dir / "st"));
}
