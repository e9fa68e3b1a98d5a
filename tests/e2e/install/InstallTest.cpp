// cmake --install into a prefix of the test's own: the usual places, the
// same version from both executables, and a run of the installed launcher
// that finds its library and application folder by itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/support/E2eSupport.h"
#include "support/TestSupport.h"

using namespace vorn;
namespace fs = std::filesystem;

TEST(Install, PutsEverythingInItsPlaceAndTheInstalledLauncherRunsFromThere) {
  test::TempDir dir;
  const fs::path prefix = dir / "prefix";
  const auto installed = test::runShell(test::shellQuote(VORN_CMAKE) + " --install " + test::shellQuote(VORN_BUILD_DIR) +
                                        " --prefix " + test::shellQuote(prefix.string()) + " 2>&1");
  ASSERT_EQ(installed.status, 0) << installed.out;
  for (const char* file : {"bin/vornzone", "bin/vornzone-tool", "bin/vornzone-devserver", "bin/vornpack",
                           "lib/libvornheadless.so", "lib/libvornlauncher.so", "lib/libvornzone-tool-screens.so",
                           "share/vornzone/app/mobile-config.xml",
                           "share/vornzone/app/opensans.swf", "share/vornzone/app/settings.json",
                           "share/doc/vornzone/README.md", "share/doc/vornzone/architecture.md"})
    EXPECT_TRUE(fs::exists(prefix / file)) << file;
  EXPECT_FALSE(fs::exists(prefix / "lib/libvorntesting.a"));

  // The library the installed launcher loads is the installed one.
  const auto libs = test::runShell("ldd " + test::shellQuote((prefix / "bin/vornzone").string()));
  EXPECT_NE(libs.out.find("libvornlauncher.so => " + (prefix / "bin/../lib/libvornlauncher.so").string()),
            std::string::npos)
      << libs.out;

  // The installed tool loads the installed headless library, and its drawing
  // commands' module from the prefix too (with LD_LIBRARY_PATH unset, only
  // its run path can lead there).
  const auto toolLibs = test::runShell("ldd " + test::shellQuote((prefix / "bin/vornzone-tool").string()));
  EXPECT_NE(toolLibs.out.find("libvornheadless.so => " + (prefix / "bin/../lib/libvornheadless.so").string()),
            std::string::npos)
      << toolLibs.out;
  e2e::ChildProcess screenHelp({(prefix / "bin/vornzone-tool").string(), "render-sample", "--help"}, dir.path(), "v3",
                               {{"LD_LIBRARY_PATH", std::nullopt}});
  ASSERT_EQ(screenHelp.wait(std::chrono::seconds(10)), 0) << screenHelp.stderrText();
  EXPECT_EQ(screenHelp.stdoutText().rfind("usage: vornzone-tool render-sample", 0), 0u) << screenHelp.stdoutText();

  e2e::ChildProcess launcherVersion({(prefix / "bin/vornzone").string(), "--version"}, dir.path(), "v1");
  e2e::ChildProcess toolVersion({(prefix / "bin/vornzone-tool").string(), "version"}, dir.path(), "v2");
  ASSERT_EQ(launcherVersion.wait(std::chrono::seconds(10)), 0);
  ASSERT_EQ(toolVersion.wait(std::chrono::seconds(10)), 0);
  EXPECT_EQ(launcherVersion.stdoutText(), std::string("vornzone ") + VORN_VERSION + "\n");
  EXPECT_EQ(toolVersion.stdoutText(), std::string("vornzone-tool ") + VORN_VERSION + "\n");

  // A short headless run with no --app-dir: the installed configuration
  // (pointed at a closed port here, so nothing leaves the machine) and font
  // module are found below the prefix.
  const fs::path config = prefix / "share/vornzone/app/mobile-config.xml";
  std::string text = test::readFile(config);
  text.replace(text.find("<domain>"), text.find("</domain>") - text.find("<domain>"), "<domain>http://127.0.0.1:9");
  text.replace(text.find("<defaultShard>"), text.find("</defaultShard>") - text.find("<defaultShard>"), "<defaultShard>");
  test::writeFile(config, text);
  e2e::ChildProcess run({(prefix / "bin/vornzone").string(), "--headless", "--storage", (dir / "storage").string(),
                         "--cache", (dir / "cache").string(), "--log", (dir / "console.log").string(), "--exit-when",
                         "LoadVersionCommand.loadingErrorHandler", "--timeout", "30"},
                        dir.path(), "run", {{"LD_LIBRARY_PATH", std::nullopt}});
  EXPECT_EQ(run.wait(std::chrono::seconds(60)), 0) << run.stderrText();
  const std::string log = test::readFile(dir / "console.log");
  EXPECT_NE(log.find("LoadAndParseConfigCommand.loadCompleteHandler"), std::string::npos) << log;
  EXPECT_NE(log.find("http://127.0.0.1:9/vorn/version.xml"), std::string::npos) << "the installed configuration";
  EXPECT_EQ(log.find("LoadSWFCommand.loadingErrorHandler"), std::string::npos) << "the font module loaded: " << log;
}
