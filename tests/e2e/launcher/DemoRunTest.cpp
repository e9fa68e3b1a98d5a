// The demo as the README's first command runs it, headless: scripts/run-demo.sh
// on this build, twice on one state folder. The first run is a new phone
// whose one account has no character: creation with a nickname, a faction
// and an avatar, the update, the signed game module, the game and its shop,
// exit, and the closing summary. The second is the warm start: nothing is
// downloaded and no character is made. Both end by themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/support/E2eSupport.h"
#include "platform/display/BitmapData.h"
#include "support/TestSupport.h"

using namespace vorn;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The credentials of examples/demo-content/accounts.json and the demo
// phone's purchase token: none may reach what the demo writes for people.
const char* const kCredentials[] = {"demo-id-token-demo-player", "demo-auser-5f1c", "demo-asess-9b27e4",
                                    "demo-password-7c1", "demo-purchase-token-0042"};

struct DemoRun {
  int status = -1;
  bool killed = false;
  std::string out;  // standard output: the demo's lines and its summary
  std::string err;
  std::string console;
  std::vector<json> requests;
};

std::vector<json> readJsonLines(const fs::path& file) {
  std::vector<json> out;
  const std::string text = test::readFile(file);
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(json::parse(text.substr(start, nl - start)));
  return out;
}

std::vector<json> requestsFor(const DemoRun& run, const std::string& path) {
  std::vector<json> out;
  for (const auto& r : run.requests)
    if (r["path"] == path) out.push_back(r);
  return out;
}

// A real screen has many colours; a blank or single-colour frame has few.
std::size_t coloursIn(const fs::path& png) {
  const std::string bytes = test::readFile(png);
  auto b = platform::BitmapData::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  std::set<std::uint32_t> seen;
  for (int y = 0; y < b->height(); y += 7)
    for (int x = 0; x < b->width(); x += 7) seen.insert(b->getPixel32(x, y) & 0xF0F0F0);
  return seen.size();
}

class DemoRunTest : public ::testing::Test {
 protected:
  DemoRun runDemo(const std::string& label) {
    e2e::ChildProcess demo({"/bin/bash", std::string(VORN_SOURCE_DIR) + "/scripts/run-demo.sh", VORN_BUILD_DIR},
                           dir.path(), label,
                           {{"VORN_DEMO_HEADLESS", "1"},
                            {"VORN_DEMO_DIR", work().string()},
                            {"VORN_DEMO_STATE", (dir / "state").string()},
                            {"VORN_DEMO_ASSET_SCALE", "0.02"},
                            {"VORN_DEMO_TIMEOUT", "120"},
                            {"VORN_DEMO_KEEP", std::nullopt}});
    DemoRun run;
    run.status = demo.wait(std::chrono::seconds(180));
    run.killed = demo.killed();
    run.out = demo.stdoutText();
    run.err = demo.stderrText();
    run.console = test::readFile(work() / "console.log");
    run.requests = readJsonLines(work() / "requests.jsonl");
    return run;
  }
  fs::path work() const { return dir / "run"; }

  static void expectInOrder(const std::string& text, std::initializer_list<std::string> parts) {
    std::size_t from = 0;
    for (const auto& p : parts) {
      const auto at = text.find(p, from);
      ASSERT_NE(at, std::string::npos) << "\"" << p << "\" missing after byte " << from << "\n" << text;
      from = at + p.size();
    }
  }

  // Nothing the demo leaves for people to read holds a credential.
  void expectNoCredentials() {
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (!entry.is_regular_file() || entry.path().string().find("/state/") != std::string::npos) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".log" && ext != ".jsonl" && ext != ".stdout" && ext != ".stderr" && ext != ".png") continue;
      const std::string bytes = test::readFile(entry.path());
      for (const char* secret : kCredentials)
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret << " in " << entry.path();
    }
  }

  test::TempDir dir;
};

}  // namespace

TEST_F(DemoRunTest, AColdStartCreatesTheCharacterReachesTheGameAndShopAndTheWarmStartDownloadsNothing) {
  auto cold = runDemo("cold");
  ASSERT_FALSE(cold.killed) << "the demo did not end by itself\n" << cold.out << cold.err;
  ASSERT_EQ(cold.status, 0) << cold.out << cold.err << cold.console;

  // The launcher's whole job, in order.
  expectInOrder(cold.console,
                {"VornMobileApp.initApp()", "BaseAuthView.accounts:", "demo.player@gmail.com",
                 "InputNameGroup.message: Отличный позывной!", "CreateController.hanldler_server_create",
                 "VornMobileApp.authView_connectHandler(event)", "VornMobileApp.preloadResources()",
                 "DownloadTarResourcesCommand.download()", "DownloadTarResourcesCommand: ",
                 "the signature of VornMobileClasses.swf is good", "VornMobileApp.startGame()",
                 "DemoGame: the player is Стрелок", "DemoGame: the camp screen is ready",
                 "DemoGame: the shop shows the store's prices: 75,00", "paymentSuccessful", "DemoGame: leaving the game"});
  EXPECT_EQ(cold.console.find("the account chooser"), std::string::npos) << "one account: no chooser";

  // The script's choices reached the server: faction 2, the second female
  // avatar, the typed nickname.
  auto creates = requestsFor(cold, "/fcgi/create.php");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0]["status"], 200);
  EXPECT_EQ(creates[0]["form"]["fraction_id"], json::array({"2"}));
  EXPECT_EQ(creates[0]["form"]["avatar_id"], json::array({"10"}));
  EXPECT_EQ(creates[0]["form"]["nick"], json::array({"Стрелок"}));
  EXPECT_FALSE(requestsFor(cold, "/bundle").empty());

  // The summary: what came, with the update's own count, each stage's time
  // and the screenshots' folder.
  std::smatch stored;
  ASSERT_TRUE(std::regex_search(cold.console, stored,
                                std::regex(R"(DownloadTarResourcesCommand: (\d+) files stored, (\d+) bytes)")));
  EXPECT_GT(std::stoi(stored[1]), 100);
  expectInOrder(cold.out, {"demo: cold start", "demo: summary of the cold start",
                           "  downloaded   " + stored[1].str() + " files, " + stored[2].str() + " bytes"});
  for (const char* stage : {"start-up", "stage A", "sign-in", "stage B", "stage C", "game start", "in the game"})
    EXPECT_TRUE(std::regex_search(cold.out, std::regex(std::string("\n  ") + stage + R"( +\d+\.\d\d s  )"))) << stage;
  EXPECT_NE(cold.out.find("demo.player@gmail.com, no character yet: character creation"), std::string::npos);
  EXPECT_NE(cold.out.find("  screenshots  " + (work() / "shots").string() + "/"), std::string::npos) << cold.out;

  // A picture of every screen, each a full phone screen with something on it.
  for (const char* shot : {"1-splash", "2-create", "3-update", "4-game", "5-shop"}) {
    const fs::path png = work() / "shots" / (std::string(shot) + ".png");
    ASSERT_TRUE(fs::exists(png)) << shot;
    EXPECT_GT(coloursIn(png), 200u) << shot;
  }
  EXPECT_TRUE(fs::exists(work() / "shots" / "screen-004.png")) << "every change of screen, the splash first";
  // The bulk is gone; the logs and screenshots stay.
  for (const char* bulk : {"assets", "content", "app"}) EXPECT_FALSE(fs::exists(work() / bulk)) << bulk;
  EXPECT_TRUE(fs::exists(dir / "state" / "played"));

  auto warm = runDemo("warm");
  ASSERT_FALSE(warm.killed) << warm.out << warm.err;
  ASSERT_EQ(warm.status, 0) << warm.out << warm.err << warm.console;
  expectInOrder(warm.out, {"demo: warm start", "demo: summary of the warm start",
                           "  downloaded   nothing (0 files, 0 bytes)",
                           "demo.player@gmail.com, signed in at once (no chooser, no creation)"});
  expectInOrder(warm.console, {"BaseAuthView.authCompleteHandler", "DemoGame: the player is Стрелок",
                               "DemoGame: the camp screen is ready", "DemoGame: the shop shows the store's prices"});
  EXPECT_EQ(warm.console.find("CreateController"), std::string::npos);
  EXPECT_TRUE(requestsFor(warm, "/fcgi/create.php").empty());
  EXPECT_TRUE(requestsFor(warm, "/bundle").empty()) << "nothing downloaded";
  EXPECT_TRUE(fs::exists(work() / "shots" / "5-shop.png"));

  expectNoCredentials();
}
