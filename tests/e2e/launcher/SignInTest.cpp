// Signing in end to end: vornzone headless with a device profile and an
// input script, vornzone-devserver with an accounts file standing in for the
// game server and its web sign-in page, the demo content with the signed
// demo game behind it. The native way (the device's Google accounts, the
// chooser, character creation), the web way through WebKitGTK on the web
// view helper's own Xvfb, a change of account from the game, and the shard
// of the answer in every later request. No run may leave a credential in
// its log, call log, request log, standard error or screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/support/E2eSupport.h"
#include "platform/display/BitmapData.h"
#include "signin/accaunt/AccauntsWindow.h"
#include "signin/accaunt/PlayButton.h"
#include "support/TestSupport.h"

using namespace vorn;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kReady = "DemoGame: the camp screen is ready";
constexpr const char* kServiceSecret = "E2eTestSecretE2eTestSecret000000";  // AppDir's settings.json
constexpr const char* kPhone = "examples/profiles/phone.json";
constexpr const char* kTablet = "examples/profiles/tablet.json";
// The accounts of examples/profiles/phone.json and their tokens.
constexpr const char* kOne = "player.one@gmail.com";
constexpr const char* kTwo = "player.two@gmail.com";
constexpr const char* kTokenOne = "phone-id-token-player-one";
constexpr const char* kTokenTwo = "phone-id-token-player-two";

// player one has no character yet; player two has one and also signs in on
// the web page (the page signs "two" in by itself).
const char* const kAccounts = R"({"tokens": {
  "phone-id-token-player-one": {"created": false, "auser": "AUSER-ONE-7731", "asess": "ASESS-ONE-9f3a",
                                "shard": "w3", "level": 2, "uid": "10001"},
  "phone-id-token-player-two": {"created": true, "auser": "AUSER-TWO-5521", "asess": "ASESS-TWO-c0de",
                                "shard": "w2", "level": 7, "uid": "10002", "login": "two", "password": "pw-two-secret"}
}})";
const char* const kSecrets[] = {kServiceSecret, kTokenOne, kTokenTwo, "AUSER-ONE-7731", "ASESS-ONE-9f3a",
                                "AUSER-TWO-5521", "ASESS-TWO-c0de", "pw-two-secret"};

std::string q(const std::string& s) { return test::shellQuote(s); }

test::ShellOutcome tool(const std::string& name, const std::vector<std::string>& args) {
  std::string command = q(e2e::binary(name));
  for (const auto& a : args) command += " " + q(a);
  return test::runShell(command + " 2>&1");
}

std::string source(const std::string& rel) { return std::string(VORN_SOURCE_DIR) + "/" + rel; }

// A profile of the phone with other Google accounts (the tokens of the
// phone's own accounts stay; an account it does not list gets a null token).
std::string phoneWith(const std::vector<std::string>& accounts) {
  json phone = json::parse(test::readFile(source(kPhone)));
  phone["description"] = "the e2e phone with other accounts";
  phone["extensions"]["com.tevo.QeSocial"]["calls"]["QES_googleGetAccounts"] = accounts;
  return phone.dump(2);
}

std::array<double, 3> meanColour(const platform::BitmapData& b, int x0, int y0, int w, int h) {
  std::array<double, 3> sum{};
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const std::uint32_t p = b.getPixel32(x, y);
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

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class SignInRun : public ::testing::Test {
 protected:
  // The demo content once for every test: packed and signed with a key of
  // the suite's own.
  static void SetUpTestSuite() {
    shared_ = new test::TempDir();
    const fs::path d = shared_->path();
    auto made = test::runShell("python3 " + q(source("examples/demo-content/make_assets.py")) + " " +
                               q((d / "assets").string()) + " --scale 0.01 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    fs::copy_file(fs::path(VORN_MODULE_DIR) / "VornMobileClasses.swf", d / "assets/VornMobileClasses.swf");
    auto key = tool("vornzone-tool", {"keygen", "--out", (d / "keys/suite").string()});
    ASSERT_EQ(key.status, 0) << key.out;
    publicKey_ = key.out.substr(0, 64);
    auto pack = tool("vornpack", {"--assets", (d / "assets").string(), "--out", (d / "content").string(), "--label",
                                  "signin-1", "--sign-key", (d / "keys/suite.key").string()});
    ASSERT_EQ(pack.status, 0) << pack.out;
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }

  SignInRun() { test::writeFile(dir / "accounts.json", kAccounts); }
  ~SignInRun() override {
    // Everything the runs wrote for people to read, as bytes: the console
    // logs, the call logs, the server's request log, standard output and
    // error of every process, the screenshots. (The inputs, the profiles and
    // the accounts file, hold the tokens by design.)
    int scanned = 0;
    for (const auto& where : e2e::secretsFound(dir.path(), {std::begin(kSecrets), std::end(kSecrets)}, &scanned))
      ADD_FAILURE() << where;
    if (server) EXPECT_GT(scanned, 4) << "logs, call log, request log and screenshots are there";
  }

  // The server, and the application folder pointed at it: the domain as
  // given (localhost, whose shard names reach the loopback, or 127.0.0.1
  // for the web page) with or without a default shard.
  fs::path serve(bool shards) {
    server = std::make_unique<e2e::DevServer>(
        dir.path(), shared_->path() / "content",
        std::vector<std::string>{"--accounts", (dir / "accounts.json").string(), "--characters",
                                 (dir / "characters.db").string(), "--web-auto-sign-in", "two"});
    port = server->url().substr(server->url().rfind(':') + 1);
    e2e::AppDir layout;
    layout.test = false;
    layout.domain = (shards ? "http://localhost:" : "http://127.0.0.1:") + port;
    layout.defaultShard = shards ? "w1" : "";
    layout.write(dir / "app");
    oauthPage = layout.domain + "/oauth/success.html";
    return dir / "app";
  }

  e2e::LauncherRun launch(const std::string& profile, const std::string& steps, const std::string& storage = "storage",
                          double timeout = 120) {
    const std::string name = "script-" + std::to_string(++runs_) + ".json";
    test::writeFile(dir / name, steps);
    std::string profilePath = profile;
    if (!profile.empty() && profile.front() == '{') {
      profilePath = (dir / ("profile-" + std::to_string(runs_) + ".json")).string();
      test::writeFile(profilePath, profile);
    } else {
      profilePath = source(profile);
    }
    callLog = dir / ("calls-" + std::to_string(runs_) + ".log");
    return e2e::runLauncher(
        dir.path(),
        {"--headless", "--app-dir", (dir / "app").string(), "--storage", (dir / storage).string(), "--cache",
         (dir / (storage + "-cache")).string(), "--profile", profilePath, "--call-log", callLog.string(), "--script",
         (dir / name).string(), "--screenshots", (dir / "shots").string()},
        timeout,
        {{"VORN_SETTING_MODULE_PUBLIC_KEY", publicKey_}, {"VORN_SETTING_OAUTH_SUCCESS_URL", oauthPage}});
  }

  json storeOf(const std::string& storage = "storage") {
    auto r = tool("vornzone-tool", {"store", "dump", "--storage", (dir / storage).string()});
    EXPECT_EQ(r.status, 0) << r.out;
    return json::parse(r.out.substr(r.out.find('{')));
  }
  // The accounts the device was asked for tokens of, in order.
  std::vector<std::string> tokenAccounts() const {
    std::vector<std::string> out;
    std::ifstream in(callLog);
    std::string line;
    while (std::getline(in, line)) {
      auto call = json::parse(line);
      if (call.value("call", "") == "QES_googlePlusGetIdentificationToken") out.push_back(call["args"][0]);
    }
    return out;
  }
  static void expectInOrder(const e2e::LauncherRun& run, std::initializer_list<std::string> texts) {
    std::size_t from = 0;
    for (const auto& t : texts) {
      const auto at = run.log.find(t, from);
      ASSERT_NE(at, std::string::npos) << "\"" << t << "\" missing after byte " << from << "\n" << run.log;
      from = at;
    }
  }
  // The game's first frame, then out through its exit button.
  static std::string intoTheGame() {
    return std::string(R"({"waitFor": ")") + kReady + R"(", "timeout": 90000}, {"tapOn": "exit", "timeout": 5000})";
  }

  test::TempDir dir;
  std::unique_ptr<e2e::DevServer> server;
  std::string port;
  std::string oauthPage;
  fs::path callLog;

 private:
  static inline test::TempDir* shared_ = nullptr;
  static inline std::string publicKey_;
  int runs_ = 0;
};

}  // namespace

TEST_F(SignInRun, TwoAccountsShowTheChooserFirstRowChosenAndTheChosenOneSignsInOnTheAnswersShard) {
  serve(true);
  auto run = launch(kPhone, R"([
    {"waitFor": "BaseAuthView.show: the account chooser with 2 accounts", "timeout": 60000},
    {"sleep": 400}, {"screenshot": "chooser"},
    {"tapOn": "player.two@gmail.com", "timeout": 5000}, {"tapOn": "PlayButton"},)" + intoTheGame() + "]");
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  EXPECT_EQ(tokenAccounts(), std::vector<std::string>{kTwo});
  expectInOrder(run, {"BaseAuthView.accounts:", "BaseAuthView.show: the account chooser", "GoogleAuth.createRequest",
                      "http://w1.localhost:" + port + "/fcgi/google_jwt_auth.php", "BaseAuthView.parseAuthData",
                      "GoogleAuthView.create_connectlHandler(event)", "VornMobileApp.authView_connectHandler(event)",
                      "action=rewriterDownloaded, level=7", "DemoGame: the player is Сталкер 10002 (id 10002)", kReady});
  EXPECT_FALSE(run.logContains("CreateController")) << "player two has a character";

  // The first row is the chosen one: its icon fully there, the second's faded.
  auto shot = decodeFile(dir / "shots" / "chooser.png");
  ASSERT_EQ(shot->width(), 1920);
  double scale = 0;
  for (const auto& line : run.lines())
    if (line.rfind("Scale ", 0) == 0) scale = std::stod(line.substr(6));
  ASSERT_GT(scale, 0);
  using signin::AccauntsWindow;
  const double areaW = 1920 / scale, areaH = 1080 / scale;
  // Rows, Play, the "Войти через:" line (21) and the social button (44).
  const double block = 2 * AccauntsWindow::ROW_HEIGHT + AccauntsWindow::ROW_GAP + 18 + signin::PlayButton::HEIGHT +
                       14 + 21 + 6 + 44;
  const double left = std::round((areaW - AccauntsWindow::ROW_WIDTH) / 2), top = std::round((areaH - block) / 2);
  auto icon = [&](int row) {
    const double y = top + row * (AccauntsWindow::ROW_HEIGHT + AccauntsWindow::ROW_GAP) + 11;
    return meanColour(*shot, int((left + 14 + 6) * scale), int((y + 6) * scale), int(32 * scale), int(32 * scale));
  };
  auto first = icon(0), second = icon(1);
  EXPECT_GT(first[0], first[1] + 60) << "the Google+ red of the first row";
  EXPECT_GT(first[0], second[0] + 40) << "the second row is faded";

  // The store remembers the way, the account and the shard's domain.
  auto stored = storeOf();
  EXPECT_EQ(stored["connectType"], "nativeGoogle");
  EXPECT_EQ(stored["prevGoogleAcaunt"], kTwo);
  EXPECT_EQ(stored["changeAccaunts"], false);
  EXPECT_EQ(stored["domain"], "http://w2.localhost:" + port);

  // Every request up to the sign-in went to the default shard, every later
  // one to the answer's.
  auto requests = server->requests();
  auto signIn = std::find_if(requests.begin(), requests.end(),
                             [](const json& r) { return r["path"] == "/fcgi/google_jwt_auth.php"; });
  ASSERT_NE(signIn, requests.end());
  EXPECT_EQ((*signIn)["form"]["data"], json::array({"***"}));
  ASSERT_GT(requests.end() - signIn, 3) << "map, strings, level list and bundles follow";
  for (auto r = requests.begin(); r != requests.end(); ++r)
    EXPECT_EQ((*r)["host"], (r <= signIn ? "w1.localhost:" : "w2.localhost:") + port) << r->dump();

  // The same device again: the stored account is still there, so no chooser.
  auto again = launch(kPhone, "[" + intoTheGame() + "]");
  ASSERT_EQ(again.status, 0) << again.stderrText << again.log;
  EXPECT_FALSE(again.logContains("the account chooser"));
  EXPECT_EQ(tokenAccounts(), std::vector<std::string>{kTwo});
  EXPECT_TRUE(again.logContains("DemoGame: the player is Сталкер 10002"));
}

TEST_F(SignInRun, OneAccountSignsInWithoutAChooserAndClearAndLoginThenShowsItForThatAccount) {
  serve(true);
  auto run = launch(phoneWith({kTwo}), std::string(R"([
    {"waitFor": ")") + kReady + R"(", "timeout": 90000},
    {"tapOn": "clearAndLogin", "timeout": 5000},
    {"waitFor": "BaseAuthView.show: the account chooser with 1 account", "timeout": 30000},
    {"sleep": 300}, {"screenshot": "chooser-one"},
    {"tapOn": "PlayButton", "timeout": 5000},)" + intoTheGame() + "]");
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  EXPECT_EQ(tokenAccounts(), (std::vector<std::string>{kTwo, kTwo}));
  expectInOrder(run, {"BaseAuthView.accounts:", "GoogleAuth.createRequest", kReady, "DemoGame: changing account",
                      "action=changeAccaunt", "BaseAuthView.show: the account chooser with 1 account",
                      "GoogleAuth.createRequest", "VornMobileApp.authView_connectHandler(event)", kReady});
  EXPECT_EQ(count(run.log, "the account chooser"), 1) << "none at the first sign-in";
  auto stored = storeOf();
  EXPECT_EQ(stored["changeAccaunts"], false);
  EXPECT_EQ(stored["connectType"], "nativeGoogle");
  EXPECT_EQ(stored["prevGoogleAcaunt"], kTwo);
}

TEST_F(SignInRun, ANewAccountCreatesItsCharacterAndEntersTheGameWithIt) {
  serve(true);
  auto run = launch(kPhone, std::string(R"([
    {"waitFor": "BaseAuthView.show: the account chooser", "timeout": 60000},
    {"tapOn": "PlayButton", "timeout": 5000},
    {"tapOn": "tf", "timeout": 20000}, {"type": "Стрелок"},
    {"waitFor": "InputNameGroup.message: Отличный позывной!", "timeout": 20000},
    {"sleep": 300}, {"screenshot": "create"},
    {"tapOn": "PlayButton"},)") + intoTheGame() + "]");
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  EXPECT_EQ(tokenAccounts(), std::vector<std::string>{kOne});
  expectInOrder(run, {"BaseAuthView.parseAuthData", "InputNameGroup.message: Отличный позывной!",
                      "CreateController.hanldler_server_create", "action=created",
                      "GoogleAuthView.create_connectlHandler(event)", "VornMobileApp.authView_connectHandler(event)",
                      // the creation's level, shard and nickname reached the controller and the game
                      "action=rewriterDownloaded, level=2", "DemoGame: the player is Стрелок (id 10001)", kReady});
  auto checks = server->requestsFor("/fcgi/check_nick.php");
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(checks.back()["form"]["nick"], json::array({"Стрелок"}));
  auto creates = server->requestsFor("/fcgi/create.php");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0]["status"], 200);
  EXPECT_EQ(creates[0]["form"]["auser"], json::array({"***"}));
  EXPECT_EQ(creates[0]["host"], "w1.localhost:" + port);
  EXPECT_EQ(server->requestsFor("/bundle").at(0)["host"], "w3.localhost:" + port) << "the created character's shard";
  auto stored = storeOf();
  EXPECT_EQ(stored["connectType"], "nativeGoogle");
  EXPECT_EQ(stored["prevGoogleAcaunt"], kOne);
  EXPECT_EQ(stored["changeAccaunts"], false);
  EXPECT_EQ(stored["domain"], "http://w3.localhost:" + port);
  EXPECT_EQ(decodeFile(dir / "shots" / "create.png")->width(), 1920);
}

TEST_F(SignInRun, NoAccountsANullTokenAndTheSocialButtonAllSignInOnTheWebPage) {
  struct Case {
    const char* what;
    std::string profile;
    std::string steps;
  };
  const std::vector<Case> cases{
      {"no accounts", kTablet, ""},
      {"a null token", phoneWith({"player.three@gmail.com"}), ""},
      {"the social button",
       kPhone, R"({"waitFor": "BaseAuthView.show: the account chooser", "timeout": 60000},
                  {"tapOn": "SocialButton", "timeout": 5000},)"},
  };
  serve(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string storage = std::string("storage-") + std::to_string(&c - cases.data());
    auto run = launch(c.profile, "[" + c.steps + intoTheGame() + "]", storage);
    ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
    expectInOrder(run, {"BaseAuthView.accounts:", "HelperWebViewHost: started the web view helper",
                        "CommonApi.onLocationChange", "http://127.0.0.1:" + port + "/oauth/success.html",
                        "WebAuthView: back to the sign-in page from",
                        "http://127.0.0.1:" + port + "/mobile/auth.html", "VornMobileApp.authView_connectHandler(event)",
                        "action=rewriterDownloaded, level=7", "DemoGame: the player is Сталкер 10002 (id 10002)", kReady});
    if (std::string(c.what) == "a null token")
      EXPECT_TRUE(run.logContains("identificationTokenHandler. ERROR token"));
    EXPECT_FALSE(run.logContains("BaseAuthView.authCompleteHandler")) << "the game server was not asked";
    auto stored = storeOf(storage);
    EXPECT_EQ(stored["connectType"], "web");
    EXPECT_FALSE(stored.contains("prevGoogleAcaunt"));
    EXPECT_EQ(stored["changeAccaunts"], false);
    EXPECT_EQ(stored["domain"], "http://127.0.0.1:" + port);
  }
  // The page's way through the server: the form, the OAuth page, the page
  // again, the result; three times.
  EXPECT_EQ(server->requestsFor("/mobile/auth.html").size(), 3u);
  EXPECT_EQ(server->requestsFor("/oauth/success.html").size(), 3u);
  EXPECT_TRUE(server->requestsFor("/fcgi/google_jwt_auth.php").empty());
}
