// The headless tools link the headless library only: none of them maps the
// launcher library or the drawing and window libraries it brings, whose
// clean pages alone were most of a tool's memory. vornzone-tool's commands
// that draw come from a module it loads only when one of them is asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/E2eSupport.h"
#include "support/TestSupport.h"

using namespace vorn;

namespace {

// Libraries of the launcher library's side (SDL2 and Cairo bring the X11,
// ALSA and pixman ones), as ldd names them.
const std::vector<std::string> kDrawingLibraries = {"libvornlauncher.so", "libSDL2", "libcairo", "libfreetype",
                                                    "libpng",             "libjpeg", "libpixman", "libX11",
                                                    "libasound"};

std::string loadedLibraries(const std::string& executable) {
  const auto r = test::runShell("ldd " + test::shellQuote(e2e::binary(executable)));
  EXPECT_EQ(r.status, 0) << executable << ": " << r.out;
  return r.out;
}

}  // namespace

TEST(HeadlessTools, LoadTheHeadlessLibraryAndNothingThatDraws) {
  for (const char* executable : {"vornzone-tool", "vornpack", "vornzone-devserver"}) {
    SCOPED_TRACE(executable);
    const std::string libs = loadedLibraries(executable);
    EXPECT_NE(libs.find("libvornheadless.so => "), std::string::npos) << libs;
    for (const auto& drawing : kDrawingLibraries) EXPECT_EQ(libs.find(drawing), std::string::npos) << drawing << "\n" << libs;
  }
  // The launcher itself has them all: the names above are how ldd shows them.
  const std::string launcher = loadedLibraries("vornzone");
  for (const auto& drawing : kDrawingLibraries) EXPECT_NE(launcher.find(drawing), std::string::npos) << drawing;
}

TEST(HeadlessTools, TheToolFindsItsDrawingCommandsWhenAskedForThem) {
  // The overview names the commands of both halves; a drawing command's help
  // and a bad option of one come from the module.
  const auto overview = e2e::shell(e2e::binary("vornzone-tool") + " --help 2>&1");
  EXPECT_EQ(overview.status, 0) << overview.out;
  for (const char* name : {"update", "store", "version", "render-sample", "controls-sample", "display"})
    EXPECT_NE(overview.out.find("\n  " + std::string(name) + " "), std::string::npos) << name << "\n" << overview.out;
  EXPECT_EQ(overview.out.find("missing"), std::string::npos) << overview.out;

  const auto help = e2e::shell(e2e::binary("vornzone-tool") + " render-sample --help 2>&1");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: vornzone-tool render-sample", 0), 0u) << help.out;

  const auto bad = e2e::shell(e2e::binary("vornzone-tool") + " progress-sample --frob 2>&1");
  EXPECT_EQ(bad.status, 64) << bad.out;
  EXPECT_NE(bad.out.find("vornzone-tool progress-sample: "), std::string::npos) << bad.out;
}

TEST(HeadlessTools, WithoutItsDrawingModuleTheToolSaysSoAndKeepsItsOwnCommands) {
  // A copy of the tool in a folder with no library folder beside it: its run
  // path still finds the headless library, but there is no module to load.
  test::TempDir dir;
  std::filesystem::create_directories(dir / "bin");
  const auto copy = dir / "bin/vornzone-tool";
  std::filesystem::copy_file(e2e::binary("vornzone-tool"), copy);
  const std::string tool = test::shellQuote(copy.string());

  const auto drawing = e2e::shell(tool + " render-sample --out x.png 2>&1");
  EXPECT_EQ(drawing.status, 64) << drawing.out;
  EXPECT_NE(drawing.out.find("vornzone-tool: the screen commands are missing: libvornzone-tool-screens.so is not there"),
            std::string::npos)
      << drawing.out;
  EXPECT_NE(drawing.out.find("vornzone-tool: unknown command 'render-sample'"), std::string::npos) << drawing.out;

  const auto version = e2e::shell(tool + " version 2>&1");
  EXPECT_EQ(version.status, 0) << version.out;
  EXPECT_EQ(version.out, std::string("vornzone-tool ") + VORN_VERSION + "\n");

  const auto overview = e2e::shell(tool + " --help 2>/dev/null");
  EXPECT_EQ(overview.status, 0);
  EXPECT_NE(overview.out.find("\n  update "), std::string::npos) << overview.out;
  EXPECT_EQ(overview.out.find("render-sample"), std::string::npos) << overview.out;
}
