// The launcher from an empty storage root to the demo game and out again:
// the demo content (make_assets.py) with the demo game module, packed and
// signed by vornpack, served by vornzone-devserver; vornzone headless in a
// test configuration with the test's own module key. And modules that fail
// their signature: they never run, and the store forgets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/support/E2eSupport.h"
#include "platform/display/BitmapData.h"
#include "support/TestSupport.h"

using namespace vorn;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The sky and hero checks repeat this size as 1280 and 720 in their sums, so a change here has to
// be made there too.
constexpr const char* kProfile = R"({"screen": {"width": 1280, "height": 720, "dpi": 240},
                                     "manufacturer": "Android Linux"})";
// The scripts spell the same text out in their waitFor steps; the constant and those steps have to
// change together.
constexpr const char* kReady = "DemoGame: the camp screen is ready";
// Logged once stage C failed and the controller has sent the launcher back
// to the resources stage.
constexpr const char* kBackToStageB = "the game's controller is not available";
// The game's art, as the demo content carries it (the screen scale of the
// profile is below 1.5, so the 75 % background).
constexpr const char* kCamp = "lib/graphics/gfx/backgrounds/75/demo_camp.jpg";
// Drawn at one picture pixel per design unit, unlike the background, which is stretched to cover
// the screen.
constexpr const char* kHero = "lib/graphics/icons/avatars/players/demo_hero.png";

std::string q(const std::string& s) { return test::shellQuote(s); }

// Error output is merged into the result so a failed step can print its reason. Callers that read
// the output must allow for this: storeOf skips to the first brace, while keygen relies on the key
// coming first.
e2e::ShellRun tool(const std::string& name, const std::vector<std::string>& args) {
  std::string command = q(e2e::binary(name));
  for (const auto& a : args) command += " " + q(a);
  return e2e::shell(command + " 2>&1");
}

std::shared_ptr<platform::BitmapData> decodeFile(const fs::path& p) {
  auto bytes = test::readFile(p);
  return platform::BitmapData::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Mean colour of a rectangle, 0..255 per channel.
std::array<double, 3> meanColour(const platform::BitmapData& b, int x0, int y0, int w, int h) {
  std::array<double, 3> sum{};
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x804020 adds 128, 64 and
      // 32. Alpha is left out.
      const std::uint32_t p = b.getPixel32(x, y);
      sum[0] += (p >> 16) & 255;
      sum[1] += (p >> 8) & 255;
      sum[2] += p & 255;
    }
  // The rectangle must not be empty: 0 / 0 gives NaN, which fails every EXPECT_NEAR.
  for (auto& c : sum) c /= double(w) * h;
  return sum;
}

// Matches do not overlap, since the search resumes after the whole match: "aa" is found twice in
// "aaaa". The text looked for must not be empty, or the search would stay at one place for ever.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Each test gets its own folder, demo assets and key pair. A test packs the assets into a content
// folder, serves that folder, which also writes an application folder with the server's address,
// and launches against it. Names passed to the helpers are relative to the temporary folder, so
// using a storage name again continues from what an earlier run left there.
class GameModuleRun : public ::testing::Test {
 protected:
  // Failures are recorded with EXPECT because the ASSERT macros return from the function, which a
  // constructor does not allow.
  GameModuleRun() {
    test::writeFile(dir / "profile.json", kProfile);
    // A new player's demo content, small, with the built demo game.
    auto made = test::runShell("python3 " + q(std::string(VORN_SOURCE_DIR) + "/examples/demo-content/make_assets.py") +
                               " " + q((dir / "assets").string()) + " --scale 0.01 2>&1");
    EXPECT_EQ(made.status, 0) << made.out;
    // copy_file throws if the target exists, so the asset script must not leave a module of its
    // own there.
    fs::copy_file(fs::path(VORN_MODULE_DIR) / "VornMobileClasses.swf", dir / "assets/VornMobileClasses.swf");
    publicKey = keygen("keys/test");
  }

  // The prefix carries no extension: "keys/test" yields the private key that pack is later given
  // as "keys/test.key". The returned public key is the first 64 characters of the tool's output.
  std::string keygen(const std::string& prefix) {
    auto r = tool("vornzone-tool", {"keygen", "--out", (dir / prefix).string()});
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out.substr(0, 64);
  }
  // Without a key the content is packed unsigned. A failed ASSERT leaves only this helper, and the
  // calling test carries on.
  void pack(const std::string& assets, const std::string& content, const std::string& key = "") {
    std::vector<std::string> args = {"--assets", (dir / assets).string(), "--out", (dir / content).string(),
                                     "--label", "e2e-1"};
    if (!key.empty()) args.insert(args.end(), {"--sign-key", (dir / key).string()});
    auto r = tool("vornpack", args);
    ASSERT_EQ(r.status, 0) << r.out;
  }

  // A server on content and the application folder pointed at it.
  fs::path serve(const std::string& content, const std::string& app = "app") {
    // Servers are kept until the test ends, so several can run side by side and their request
    // records can still be read after a launch.
    servers.push_back(std::make_unique<e2e::DevServer>(dir.path(), dir / content));
    e2e::AppDir layout;
    layout.domain = servers.back()->url();
    layout.write(dir / app);
    return dir / app;
  }

  e2e::LauncherRun launch(const fs::path& app, const std::string& storage, std::vector<std::string> more,
                          double timeout = 90) {
    std::vector<std::string> args = {"--headless", "--app-dir", app.string(), "--storage", (dir / storage).string(),
                                     "--cache", (dir / (storage + "-cache")).string(), "--profile",
                                     (dir / "profile.json").string()};
    args.insert(args.end(), more.begin(), more.end());
    // The launcher is given the public key of keys/test whatever key signed the content, which is
    // what makes a module signed with another key foreign. The marker file is the tests' evidence
    // that module code ran, independent of the log.
    return e2e::runLauncher(dir.path(), args, timeout,
                            {{"VORN_SETTING_MODULE_PUBLIC_KEY", publicKey},
                             {"VORN_DEMO_GAME_MARKER", (dir / "game-ran").string()}});
  }
  std::vector<std::string> script(const std::string& name, const std::string& steps) {
    test::writeFile(dir / name, steps);
    return {"--script", (dir / name).string(), "--screenshots", (dir / "shots").string()};
  }

  // If the output holds no brace, find returns npos and substr throws, which fails the test at
  // this point.
  json storeOf(const std::string& storage) {
    auto r = tool("vornzone-tool", {"store", "dump", "--storage", (dir / storage).string()});
    EXPECT_EQ(r.status, 0) << r.out;
    return json::parse(r.out.substr(r.out.find('{')));
  }

  // Members are destroyed in reverse order, so the servers go before the folder they serve from.
  test::TempDir dir;
  std::string publicKey;
  std::vector<std::unique_ptr<e2e::DevServer>> servers;
};

// The place of the first line containing each text, in the order given.
void expectInOrder(const e2e::LauncherRun& run, std::initializer_list<const char*> texts) {
  // The search resumes at the last match, not behind it, so neighbouring texts may match at the
  // same place. A text listed twice therefore needs a different one in between, as kReady has in
  // the account test.
  std::size_t from = 0;
  for (const char* t : texts) {
    const auto at = run.log.find(t, from);
    ASSERT_NE(at, std::string::npos) << "\"" << t << "\" missing after byte " << from << "\n" << run.log;
    from = at;
  }
}

}  // namespace

TEST_F(GameModuleRun, FromAnEmptyStorageTheSignedDemoGameStartsItsArtShowsAndItsExitEndsTheRun) {
  pack("assets", "content", "keys/test.key");
  auto app = serve("content");
  const auto steps = script("play.json", R"([
    {"waitFor": "DemoGame: the camp screen is ready", "timeout": 60000},
    {"sleep": 400}, {"screenshot": "game"},
    {"tapOn": "exit", "timeout": 5000}])");
  auto run = launch(app, "storage", steps);
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  expectInOrder(run, {"VornMobileApp.preloadResources()", "DownloadTarResourcesCommand.updateCompleteHandler",
                      "VornMobileApp.preloadGUI(event)", "LoadInternalSWFModule.execute()",
                      "LoadInternalSWFModule: the signature of VornMobileClasses.swf is good",
                      "LoadInternalSWFModule.loaderCompleteHandler(e)", "VornMobileApp.startGame()",
                      "action=enterGame", kReady, "DemoGame: leaving the game", "action=exit"});
  EXPECT_TRUE(fs::exists(dir / "game-ran"));
  // The update brought the signature with the module: both were read from storage.
  EXPECT_TRUE(run.logContains("LoadInternalSWFModule: VornMobileClasses.swf from app-storage:/")) << run.log;
  EXPECT_TRUE(run.logContains("LoadInternalSWFModule: VornMobileClasses.swf.sig from app-storage:/"));
  // The game keeps the player's level in the store.
  EXPECT_EQ(storeOf("storage")["level"], 1);
  // The second run is held against this count; it must not be zero, or equal counts would prove
  // nothing.
  const auto& bundles = servers[0]->requestsFor("/bundle");
  ASSERT_FALSE(bundles.empty());

  // The game's first frame: the camp, scaled to cover the screen, and the
  // stalker in front of it.
  auto shot = decodeFile(dir / "shots" / "game.png");
  ASSERT_EQ(shot->width(), 1280);
  double scale = 0;
  // rfind with position 0 tests for a prefix. If several lines match, the last one counts; if none
  // does, scale stays 0 and the ASSERT stops the test before anything divides by it.
  for (const auto& line : run.lines())
    if (line.rfind("Scale ", 0) == 0) scale = std::stod(line.substr(6));
  ASSERT_GT(scale, 0);
  // The screen in design units, never less than 1024 by 620. A scale of 1.16, for example, gives
  // about 1103 by 621.
  const double areaW = std::max(1024.0, 1280 / scale), areaH = std::max(620.0, 720 / scale);
  auto camp = decodeFile(dir / "assets" / kCamp);
  // The larger ratio makes the picture fill both directions; the overhang is cut equally on both
  // sides, so an offset is zero or negative. A 1000 by 620 picture in an area of 1100 by 620 gets
  // s = 1.1, a height of 682 and offY = -31.
  const double s = std::max(areaW / camp->width(), areaH / camp->height());
  const double offX = (areaW - camp->width() * s) / 2, offY = (areaH - camp->height() * s) / 2;
  // A patch of sky between the top bar and the mission card, in design units.
  const double dx = areaW * 0.42, dy = 110, dw = 60, dh = 30;
  // The same patch is located twice: in the picture by undoing offset and stretch, in the
  // screenshot by multiplying by the scale. With the offsets of -31 and s = 1.1, dy = 110 falls on
  // picture row 141 / 1.1 = 128.
  auto expected = meanColour(*camp, int((dx - offX) / s), int((dy - offY) / s), int(dw / s), int(dh / s));
  auto seen = meanColour(*shot, int(dx * scale), int(dy * scale), int(dw * scale), int(dh * scale));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(seen[c], expected[c], 12) << "sky, channel " << c;
  auto hero = decodeFile(dir / "assets" / kHero);
  // The hero is centred at a fifth of the width, and its lower edge lies 88 - 24 = 64 units above
  // the bottom. In an area of 1100 by 620, a 200 by 300 picture starts at 120, 256.
  const double hx = std::round(areaW * 0.2 - hero->width() / 2.0), hy = areaH - 88 - hero->height() + 24;
  auto vest = meanColour(*hero, 100, 160, 30, 30);
  auto vestSeen = meanColour(*shot, int((hx + 100) * scale), int((hy + 160) * scale), int(30 * scale), int(30 * scale));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(vestSeen[c], vest[c], 12) << "hero, channel " << c;

  // The same storage again: nothing to download, the same game.
  fs::remove(dir / "game-ran");
  auto again = launch(app, "storage", script("again.json", R"([
    {"waitFor": "DemoGame: the camp screen is ready", "timeout": 60000},
    {"tapOn": "exit", "timeout": 5000}])"));
  ASSERT_EQ(again.status, 0) << again.stderrText << again.log;
  EXPECT_EQ(servers[0]->requestsFor("/bundle").size(), bundles.size()) << "the second run downloads nothing";
  EXPECT_TRUE(again.logContains("VornMobileClasses.swf downloaded: true"));
  // The signature line is required again because a module already in storage is checked on every
  // start, not just after its download.
  expectInOrder(again, {"LoadInternalSWFModule: the signature of VornMobileClasses.swf is good",
                        "VornMobileApp.startGame()", "action=enterGame", kReady, "action=exit"});
  EXPECT_TRUE(fs::exists(dir / "game-ran"));
}

TEST_F(GameModuleRun, AChangeOfAccountStartsAFreshGameWithoutLoadingTheModuleAgain) {
  pack("assets", "content", "keys/test.key");
  auto app = serve("content");
  auto run = launch(app, "storage", script("switch.json", R"([
    {"waitFor": "DemoGame: the camp screen is ready", "timeout": 60000},
    {"tapOn": "battle"}, {"tapOn": "battle"}, {"tapOn": "battle"},
    {"tapOn": "clearAndLogin", "timeout": 5000},
    {"waitFor": "DemoGame: the camp screen is ready", "timeout": 60000},
    {"tapOn": "exit", "timeout": 5000}])"));
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  // Three won battles made level 2; the change of account took it away.
  expectInOrder(run, {kReady, "Новый уровень: 2", "action=changeAccaunt", "VornMobileApp.preloadResources()",
                      "VornMobileApp.preloadGUI(event)", "VornMobileApp.startGame()", kReady, "action=exit"});
  // Counts are compared because a mere search could not tell one start from two: the module is
  // loaded once, yet the game is started and entered twice.
  EXPECT_EQ(count(run.log, "LoadInternalSWFModule.execute()"), 1) << run.log;
  EXPECT_EQ(count(run.log, "VornMobileApp.startGame()"), 2);
  EXPECT_EQ(count(run.log, "action=enterGame"), 2);
  EXPECT_FALSE(run.logContains("VornMobileApp.login")) << "a test configuration signs nobody in";
  auto stored = storeOf("storage");
  EXPECT_EQ(stored["changeAccaunts"], true);
  EXPECT_EQ(stored["level"], 1) << "the fresh game starts at level 1";
}

TEST_F(GameModuleRun, ATamperedModuleNeverRunsAndTheLogSaysWhy) {
  pack("assets", "signed", "keys/test.key");
  // The first pack serves only to obtain a genuine signature. Packing stores files under other
  // names, so the map is needed to find it.
  const auto signedMap = json::parse(test::readFile(dir / "signed/vorn/rewriterMobile.js"));
  const std::string module = test::readFile(dir / "assets/VornMobileClasses.swf");
  const std::string signature =
      test::readFile(dir / "signed/vorn" / signedMap["VornMobileClasses.swf.sig"]["name"].get<std::string>());
  ASSERT_EQ(signature.size(), 64u);
  std::string flipped = module;
  // One bit changes and the length stays the same, so nothing but the signature can give the
  // change away.
  flipped[flipped.size() / 2] ^= 0x01;
  // Each content is the demo's with the module or its signature file
  // replaced, packed without a key so vornpack keeps what it is given.
  auto tampered = [&](const std::string& name, const std::string& moduleBytes, const std::string& sig) {
    fs::copy(dir / "assets", dir / ("assets-" + name), fs::copy_options::recursive);
    test::writeFile(dir / ("assets-" + name) / "VornMobileClasses.swf", moduleBytes);
    test::writeFile(dir / ("assets-" + name) / "VornMobileClasses.swf.sig", sig);
    pack("assets-" + name, name);
  };
  const std::string mismatch = "the signature does not match the module's bytes and the build's public key";
  tampered("flipped", flipped, signature);
  // The module must be longer than 4096 bytes; with a shorter one the subtraction wraps round and
  // substr keeps the whole module.
  tampered("truncated", module.substr(0, module.size() - 4096), signature);
  tampered("short-signature", module, signature.substr(0, 63));
  // The first 64 bytes are still the good signature, so a check that read only those would accept
  // it.
  tampered("long-signature", module, signature + std::string(64, '\0'));
  pack("assets", "unsigned");
  // The returned key is dropped on purpose: publicKey has to stay that of keys/test for this
  // signature to be foreign.
  keygen("keys/other");
  pack("assets", "foreign", "keys/other.key");
  struct Case {
    const char* content;
    std::string reason;
  };
  const Case cases[] = {
      {"flipped", mismatch},
      {"truncated", mismatch},
      {"foreign", mismatch},
      {"short-signature", "the signature is 63 bytes long, not 64"},
      {"long-signature", "the signature is 128 bytes long, not 64"},
      {"unsigned", "its signature VornMobileClasses.swf.sig could not be read"},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // A marker left by an earlier case would otherwise count against this one. Storage,
    // application folder and server are separate for each case as well.
    fs::remove(dir / "game-ran");
    const std::string storage = std::string("storage-") + c.content;
    auto app = serve(c.content, std::string("app-") + c.content);
    auto run = launch(app, storage, {"--exit-when", kBackToStageB}, 60);
    ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
    EXPECT_FALSE(fs::exists(dir / "game-ran")) << "the rejected module ran";
    const std::string notRun = "LoadInternalSWFModule: VornMobileClasses.swf is not run: " + c.reason;
    expectInOrder(run, {notRun.c_str(), "VornMobileClasses.swf and its signature are no longer recorded as downloaded",
                        "Ошибка загрузки. Пробуем ещё раз.", "failed its signature check",
                        "VornMobileApp.startGame()", kBackToStageB});
    EXPECT_FALSE(run.logContains("DemoGame: start"));
    auto downloaded = storeOf(storage)["downloaded"];
    EXPECT_FALSE(downloaded.contains("VornMobileClasses.swf")) << downloaded.dump();
    EXPECT_FALSE(downloaded.contains("VornMobileClasses.swf.sig"));
    EXPECT_TRUE(downloaded.contains(kCamp)) << "the rest of the update stays";
  }
}
