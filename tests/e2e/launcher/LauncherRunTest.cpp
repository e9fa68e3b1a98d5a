// vornzone against vornzone-devserver, headless, with an application folder
// of the test's own: the start-up stage, its failures, the device keys and
// what outlives a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/E2eSupport.h"
#include "platform/display/BitmapData.h"
#include "support/PrivateXvfb.h"
#include "support/TestSupport.h"

using namespace vorn;
namespace fs = std::filesystem;

namespace {

// A phone of 1280 x 720 at 240 dpi: quicker to draw than the default device.
constexpr const char* kProfile = R"({"screen": {"width": 1280, "height": 720, "dpi": 240},
                                     "manufacturer": "Android Linux"})";

class LauncherRun : public ::testing::Test {
 protected:
  LauncherRun() {
    test::writeFile(dir / "content" / "vorn" / "version.xml", "<version>20251224.7</version>\n");
    test::writeFile(dir / "profile.json", kProfile);
  }

  // The server starts with the content written so far.
  e2e::DevServer& server() {
    if (!server_) server_ = std::make_unique<e2e::DevServer>(dir.path(), dir / "content");
    return *server_;
  }

  fs::path appDir(e2e::AppDir app, const std::string& name = "app") {
    if (app.domain.empty()) app.domain = server().url();
    app.write(dir / name);
    return dir / name;
  }

  std::vector<std::string> args(const fs::path& app, const std::string& storage = "storage") {
    return {"--headless", "--app-dir", app.string(), "--storage", (dir / storage).string(),
            "--cache", (dir / "cache").string(), "--profile", (dir / "profile.json").string()};
  }

  static std::vector<std::string> with(std::vector<std::string> a, std::initializer_list<std::string> more) {
    a.insert(a.end(), more);
    return a;
  }

  static bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
  }

  test::TempDir dir;
  std::unique_ptr<e2e::DevServer> server_;
};

// Mean colour of a rectangle, each channel 0..255.
std::array<double, 3> meanColour(const platform::BitmapData& b, int x0, int y0, int w, int h) {
  std::array<double, 3> sum{};
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      std::uint32_t p = b.getPixel32(x, y);
      sum[0] += (p >> 16) & 255;
      sum[1] += (p >> 8) & 255;
      sum[2] += p & 255;
    }
  for (auto& c : sum) c /= double(w) * h;
  return sum;
}

std::shared_ptr<platform::BitmapData> decodeFile(const fs::path& p) {
  auto bytes = test::readFile(p);
  return platform::BitmapData::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The number after "Scale " in the launcher's scaling lines.
double scaleFromLog(const e2e::LauncherRun& run) {
  for (const auto& line : run.lines())
    if (line.rfind("Scale ", 0) == 0) return std::stod(line.substr(6));
  return 0;
}

}  // namespace

TEST_F(LauncherRun, ATestConfigurationReachesTheResourcesStageWithTheVersionRead) {
  auto app = appDir({});
  auto run = e2e::runLauncher(dir.path(),
                              with(args(app), {"--exit-when", "VornMobileApp.preloadResources()", "--call-log",
                                               (dir / "calls.jsonl").string()}),
                              30);
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  EXPECT_FALSE(run.killed);
  auto lines = run.lines();
  auto version = std::find(lines.begin(), lines.end(), "version");
  ASSERT_NE(version, lines.end()) << run.log;
  ASSERT_NE(version + 1, lines.end());
  EXPECT_EQ(*(version + 1), "20251224.7");
  EXPECT_TRUE(run.logContains("LoadAndParseConfigCommand.loadCompleteHandler(event)"));
  EXPECT_TRUE(run.logContains("VornMobileApp.preloadResources()"));
  // A test configuration skips sign-in.
  EXPECT_FALSE(run.logContains("VornMobileApp.login"));

  auto requests = server().requestsFor("/vorn/version.xml");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["status"], 200);
  EXPECT_TRUE(allDigits(requests[0]["query"].get<std::string>())) << requests[0].dump();

  // The call log is open from the start (which calls the start makes
  // depends on the bridges of the build); the game-service secret is in
  // neither log.
  ASSERT_TRUE(fs::exists(dir / "calls.jsonl"));
  auto calls = test::readFile(dir / "calls.jsonl");
  EXPECT_EQ(calls.find("E2eTestSecret"), std::string::npos);
  EXPECT_EQ(run.log.find("E2eTestSecret"), std::string::npos);
}

TEST_F(LauncherRun, AMissingFontModuleShowsTheMaintenanceScreenAndNoSignIn) {
  e2e::AppDir layout;
  layout.fontModule = false;
  layout.test = false;  // sign-in would follow a successful start
  auto app = appDir(layout);
  test::writeFile(dir / "script.json", R"([
    {"tapOn": "MaintanceScreen", "timeout": 20000},
    {"sleep": 1500},
    {"screenshot": "maintenance"},
    {"exit": 0}
  ])");
  auto run = e2e::runLauncher(dir.path(),
                              with(args(app), {"--script", (dir / "script.json").string(), "--screenshots",
                                               (dir / "shots").string()}),
                              40);
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  EXPECT_TRUE(run.logContains("LoadSWFCommand")) << run.log;
  EXPECT_FALSE(run.logContains("VornMobileApp.login"));
  EXPECT_FALSE(run.logContains("LoadAndParseConfigCommand"));
  EXPECT_TRUE(server().requests().empty());

  // The maintenance picture, centred across and 20 design units down: the
  // middle of the picture is where the screen shows it.
  auto shot = decodeFile(dir / "shots" / "maintenance.png");
  ASSERT_EQ(shot->width(), 1280);
  ASSERT_EQ(shot->height(), 720);
  double scale = scaleFromLog(run);
  ASSERT_GT(scale, 0) << run.log;
  auto picture = decodeFile(fs::path(VORN_SOURCE_DIR) / "assets" / "pictures" / "error.jpg");
  const int pw = 200, ph = 100;  // design units
  auto expected = meanColour(*picture, picture->width() / 2 - pw / 2, picture->height() / 2 - ph / 2, pw, ph);
  int sw = int(pw * scale), sh = int(ph * scale);
  int cy = int((20 + picture->height() / 2.0) * scale);
  auto seen = meanColour(*shot, 640 - sw / 2, cy - sh / 2, sw, sh);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[c], expected[c], 8) << "channel " << c;
  auto splash = decodeFile(fs::path(VORN_SOURCE_DIR) / "assets" / "pictures" / "splash.jpg");
  auto splashMean = meanColour(*splash, splash->width() / 2 - pw / 2, splash->height() / 2 - ph / 2, pw, ph);
  EXPECT_GT(std::abs(splashMean[0] - seen[0]) + std::abs(splashMean[2] - seen[2]), 40);

  // The screen changed once, to the maintenance screen, and stayed.
  EXPECT_TRUE(fs::exists(dir / "shots" / "screen-001.png"));
  EXPECT_FALSE(fs::exists(dir / "shots" / "screen-002.png"));
}

TEST_F(LauncherRun, AVersionFileThatFailsFourTimesGivesVersionErrorAndV0) {
  fs::remove(dir / "content" / "vorn" / "version.xml");
  // A resource map, so stage B gets as far as the level list, whose address
  // carries the version the launcher works with.
  test::writeFile(dir / "content" / "vorn" / "rewriterMobile.js",
                  R"({"lib/sounds/guisfx.swf": {"name": "lib/sounds/guisfx.0a1b2c3d.swf", "size": 3}})");
  test::writeFile(dir / "content" / "vorn" / "lib" / "sounds" / "guisfx.0a1b2c3d.swf", "abc");
  test::writeFile(dir / "content" / "vorn" / "rewriterMobile_4.js", R"({"lib/sounds/guisfx.swf": 1})");
  auto app = appDir({});
  auto run = e2e::runLauncher(dir.path(),
                              with(args(app), {"--exit-when", "LoadAndParseLevelRewriterCommand.loadCompleteHandler",
                                               "--exit-when", "LoadAndParseLevelRewriterCommand.loadingErrorHandler"}),
                              30);
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  auto requests = server().requestsFor("/vorn/version.xml");
  ASSERT_EQ(requests.size(), 4u);
  for (auto& r : requests) {
    EXPECT_EQ(r["status"], 404);
    EXPECT_TRUE(allDigits(r["query"].get<std::string>()));
  }
  EXPECT_TRUE(run.logContains("LoadVersionCommand.loadingErrorHandler:")) << run.log;
  EXPECT_TRUE(run.logContains("action=versionError"));
  EXPECT_FALSE(run.logContains("action=versionLoaded"));
  // No version was read: the context keeps "v0", and the start goes on.
  auto lines = run.lines();
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "version"), lines.end());
  EXPECT_TRUE(run.logContains("VornMobileApp.preloadResources()"));
  EXPECT_TRUE(run.logContains("/vorn/rewriterMobile_4.js?version=v0")) << run.log;
  auto lists = server().requestsFor("/vorn/rewriterMobile_4.js.gz");
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(lists[0]["query"], "version=v0");
}

TEST_F(LauncherRun, BackBeforeTheGameEndsTheRunAndSendsExit) {
  auto app = appDir({});
  test::writeFile(dir / "script.json", R"js([{"waitFor": "VornMobileApp.preloadResources()"}, {"key": "back"}])js");
  auto run = e2e::runLauncher(dir.path(), with(args(app), {"--script", (dir / "script.json").string()}), 30);
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  EXPECT_TRUE(run.logContains("action=exit")) << run.log;
  EXPECT_EQ(run.stderrText, "");
}

TEST_F(LauncherRun, TheSecondRunOnTheSameStorageIsAComeback) {
  auto app = appDir({});
  auto a = with(args(app), {"--exit-when", "action=start"});
  auto first = e2e::runLauncher(dir.path(), a, 30);
  ASSERT_EQ(first.status, 0) << first.stderrText << first.log;
  EXPECT_TRUE(first.logContains("categoty:first, action=start")) << first.log;
  auto second = e2e::runLauncher(dir.path(), a, 30);
  ASSERT_EQ(second.status, 0) << second.stderrText << second.log;
  EXPECT_TRUE(second.logContains("categoty:comeback, action=start")) << second.log;
  // Another storage is another device.
  auto elsewhere = e2e::runLauncher(dir.path(), with(args(app, "storage-2"), {"--exit-when", "action=start"}), 30);
  EXPECT_TRUE(elsewhere.logContains("categoty:first, action=start")) << elsewhere.log;
}

TEST_F(LauncherRun, TheTimeoutEndsTheRunWithStatus3) {
  e2e::AppDir layout;
  layout.fontModule = false;  // the maintenance screen: the launcher waits for ever
  auto app = appDir(layout);
  auto run = e2e::runLauncher(dir.path(), args(app), 1.5);
  EXPECT_EQ(run.status, 3);
  EXPECT_FALSE(run.killed);
  EXPECT_NE(run.stderrText.find("timed out after 1500 ms"), std::string::npos) << run.stderrText;
}

TEST_F(LauncherRun, ScriptsOfAnyLengthRunAndTheTimeoutHoldsWhileTheyDo) {
  e2e::AppDir layout;
  layout.fontModule = false;  // the maintenance screen: nothing but the script ends the run
  auto app = appDir(layout);
  auto instant = [](std::size_t n, const std::string& last) {
    std::string text = "[";
    for (std::size_t i = 0; i < n; ++i) text += R"({"sleep": 0},)";
    return text + last + "]";
  };
  // 40,000 steps: read and run in a few seconds (a read that took the square
  // of the length would take minutes and be killed).
  test::writeFile(dir / "long.json", instant(40000, R"({"exit": 7})"));
  auto done = e2e::runLauncher(dir.path(), with(args(app), {"--script", (dir / "long.json").string()}), 40);
  EXPECT_EQ(done.status, 7) << done.stderrText;
  EXPECT_FALSE(done.killed);

  // A time-out that falls while instant steps follow one another ends the
  // run there, not once the script has run out.
  test::writeFile(dir / "longer.json", instant(200000, R"({"waitFor": "never"})"));
  auto cut = e2e::runLauncher(dir.path(), with(args(app), {"--script", (dir / "longer.json").string()}), 0.5);
  EXPECT_EQ(cut.status, 3) << cut.stderrText;
  EXPECT_FALSE(cut.killed);
  const std::string marker = "the run ended at script step ";
  const auto at = cut.stderrText.find(marker);
  ASSERT_NE(at, std::string::npos) << cut.stderrText;
  const long step = std::stol(cut.stderrText.substr(at + marker.size()));
  EXPECT_LT(step, 200001) << cut.stderrText;
  EXPECT_NE(cut.stderrText.find(" of 200001"), std::string::npos) << cut.stderrText;
}

TEST_F(LauncherRun, TheWindowOpensOnAnXServer) {
#if defined(__SANITIZE_ADDRESS__)
  // SDL's X11 libraries keep allocations to the end of the process, which
  // LeakSanitizer reports as the launcher's.
  GTEST_SKIP() << "not run under AddressSanitizer";
#endif
  std::string xvfb = test::findXvfb();
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  test::PrivateXvfb x;
  ASSERT_TRUE(x.start(xvfb)) << "Xvfb did not start";
  auto app = appDir({});
  test::writeFile(dir / "script.json", R"js([{"waitFor": "VornMobileApp.preloadResources()"}, {"sleep": 200},
                                             {"screenshot": "window"}, {"key": "back"}])js");
  auto a = args(app);
  a.erase(a.begin());  // no --headless
  a = with(a, {"--script", (dir / "script.json").string(), "--screenshots", (dir / "shots").string()});
  auto run = e2e::runLauncher(dir.path(), a, 30,
                              {{"DISPLAY", x.display()}, {"WAYLAND_DISPLAY", std::nullopt},
                               {"SDL_VIDEODRIVER", std::nullopt}});
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  // The launcher says so when it falls back to headless; here it did not.
  EXPECT_EQ(run.stderrText.find("running headless"), std::string::npos) << run.stderrText;
  auto shot = decodeFile(dir / "shots" / "window.png");
  EXPECT_EQ(shot->width(), 1280);
  EXPECT_EQ(shot->height(), 720);
  EXPECT_TRUE(run.logContains("action=exit"));

  // Without a display the same command runs headless and says so.
  auto headless = e2e::runLauncher(dir.path(), a, 30,
                                   {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                                    {"SDL_VIDEODRIVER", std::nullopt}});
  EXPECT_EQ(headless.status, 0) << headless.stderrText;
  EXPECT_NE(headless.stderrText.find("no window (no display"), std::string::npos) << headless.stderrText;

  // A DISPLAY that names no server is no display either: the launcher says
  // so and runs headless instead of claiming a window.
  const std::string nobody = test::unreachableDisplay();
  auto unreachable = e2e::runLauncher(dir.path(), a, 30,
                                      {{"DISPLAY", nobody}, {"WAYLAND_DISPLAY", std::nullopt},
                                       {"SDL_VIDEODRIVER", std::nullopt}});
  EXPECT_EQ(unreachable.status, 0) << unreachable.stderrText;
  EXPECT_NE(unreachable.stderrText.find("no window (the display " + nobody + " cannot be reached"),
            std::string::npos)
      << unreachable.stderrText;
  EXPECT_NE(unreachable.stderrText.find("running headless"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "shots" / "window.png"));
}

TEST_F(LauncherRun, ALevelListNestedAnyDepthEndsTheUpdateAndTheStartGoesOn) {
  test::writeFile(dir / "content" / "vorn" / "rewriterMobile.js",
                  R"({"lib/sounds/guisfx.swf": {"name": "lib/sounds/guisfx.0a1b2c3d.swf", "size": 3}})");
  test::writeFile(dir / "content" / "vorn" / "lib" / "sounds" / "guisfx.0a1b2c3d.swf", "abc");
  auto app = appDir({});
  // Some hundreds deep the list parsed and then failed in the store, which
  // left the launcher on the loading screen; far deeper it crashed.
  for (std::size_t depth : {std::size_t(600), std::size_t(300000)}) {
    SCOPED_TRACE(depth);
    test::writeFile(dir / "content" / "vorn" / "rewriterMobile_4.js",
                    "{\"a\": " + std::string(depth, '[') + std::string(depth, ']') + "}");
    const std::string storage = "storage-" + std::to_string(depth);
    auto run = e2e::runLauncher(dir.path(), with(args(app, storage), {"--exit-when", "VornMobileApp.preloadGUI(event)"}),
                                30);
    ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
    EXPECT_TRUE(run.logContains("action=levelRewriterParseError")) << run.log;
    EXPECT_TRUE(run.logContains("the level list is not usable: nested deeper than")) << run.log;
    // The interface set still came, and the list is not kept.
    EXPECT_TRUE(fs::exists(dir / storage / "lib" / "sounds" / "guisfx.0a1b2c3d.swf"));
    auto kept = e2e::shell(e2e::binary("vornzone-tool") + " store dump --storage " + (dir / storage).string());
    ASSERT_EQ(kept.status, 0) << kept.out;
    EXPECT_FALSE(nlohmann::json::parse(kept.out).contains("neededForLevelHash")) << kept.out.substr(0, 200);
  }
}

TEST_F(LauncherRun, NamesFromTheServerCannotForgeLogLinesOrDriveTheTerminal) {
  // Both names of a storage entry end up in the log: the stored name is
  // refused for its control characters and the entry is named then.
  test::writeFile(dir / "content" / "vorn" / "rewriterMobile.js",
                  R"js({"lib/sounds/a.swf\nFORGED the update is complete": {"name": "lib/sounds/\u001b[2J\u001b[Ha.swf\rX", "size": 3},
                      "lib/sounds/guisfx.swf": {"name": "lib/sounds/guisfx.0a1b2c3d.swf", "size": 3}})js");
  test::writeFile(dir / "content" / "vorn" / "lib" / "sounds" / "guisfx.0a1b2c3d.swf", "abc");
  test::writeFile(dir / "content" / "vorn" / "version.xml", "<version>7\n\x1b]0;owned\x07</version>\n");
  auto app = appDir({});
  auto run = e2e::runLauncher(dir.path(), with(args(app), {"--exit-when", "VornMobileApp.preloadGUI(event)"}), 30);
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  EXPECT_TRUE(run.logContains("unsafe stored name")) << run.log;
  EXPECT_TRUE(run.logContains("a.swf\\nFORGED the update is complete")) << run.log;
  EXPECT_TRUE(run.logContains("\\x1b[2J")) << run.log;
  EXPECT_TRUE(run.logContains("7\\n\\x1b]0;owned\\x07")) << run.log;
  for (const auto& line : run.lines()) EXPECT_EQ(line.rfind("FORGED", 0), std::string::npos) << line;
  for (char c : run.log + run.stderrText)
    EXPECT_TRUE(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

TEST_F(LauncherRun, ASecondProcessOnTheSameStorageIsRefusedAtOnce) {
  e2e::AppDir layout;
  layout.fontModule = false;  // the maintenance screen: the first run stays
  auto app = appDir(layout);
  const fs::path storage = dir / "storage";
  const fs::path lock = storage / ".store" / ".lock";
  std::vector<std::string> argv = {e2e::binary("vornzone"), "--log", (dir / "first.log").string(), "--timeout", "60"};
  for (auto& a : args(app)) argv.push_back(a);
  e2e::ChildProcess first(argv, dir.path(), "first");
  for (int i = 0; i < 1000 && !(fs::exists(lock) && !test::readFile(lock).empty()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(first.running()) << first.stderrText();
  const std::string pid = test::readFile(lock).substr(0, test::readFile(lock).find('\n'));
  const std::string refusal =
      "the store folder " + (storage / ".store").string() + " is in use by another process (pid " + pid + ")";

  // The launcher, an update and a change of the store: each refused before
  // it does anything, with the folder named and a failure status.
  auto second = e2e::runLauncher(dir.path(), args(app), 30);
  EXPECT_EQ(second.status, 1) << second.stderrText;
  EXPECT_NE(second.stderrText.find("vornzone: " + refusal), std::string::npos) << second.stderrText;
  EXPECT_FALSE(second.logContains("LoadSWFCommand")) << second.log;
  const std::string tool = e2e::binary("vornzone-tool");
  for (const std::string& command : {tool + " update --config " + (app / "mobile-config.xml").string() + " --storage " +
                                        storage.string(),
                                    tool + " store set --storage " + storage.string() + " level 5"}) {
    SCOPED_TRACE(command);
    auto r = e2e::shell(command + " 2>&1");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(refusal), std::string::npos) << r.out;
  }
  // Reading is no harm.
  EXPECT_EQ(e2e::shell(tool + " store dump --storage " + storage.string()).status, 0);

  first.terminate();
  first.wait(std::chrono::seconds(10));
  auto after = e2e::runLauncher(dir.path(), with(args(app), {"--exit-when", "LoadSWFCommand"}), 30);
  EXPECT_EQ(after.status, 0) << after.stderrText;
  EXPECT_EQ(e2e::shell(tool + " store set --storage " + storage.string() + " level 5").status, 0);
}
