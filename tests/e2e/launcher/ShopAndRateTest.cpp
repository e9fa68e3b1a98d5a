// The demo game's shop and rate prompt on the example phone: the shop hands
// its server offer list to the store's serializer, the store's prices come
// in and show, a tap on a buy button starts a payment, and the rate button
// opens the service's prompt with the built-in texts. What the launcher
// asked of the game service is read back from the call log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

constexpr const char* kStorePage = "https://play.google.example/store/apps/details?id=ru.vorn.mobile";
// Credentials of the example phone that must reach no file of the run.
const std::vector<std::string> kCredentials = {"E2eTestSecretE2eTestSecret000000", "phone-purchase-token-0001"};

std::string q(const std::string& s) { return test::shellQuote(s); }

e2e::ShellRun tool(const std::string& name, const std::vector<std::string>& args) {
  std::string command = q(e2e::binary(name));
  for (const auto& a : args) command += " " + q(a);
  return e2e::shell(command + " 2>&1");
}

std::vector<json> readCallLog(const fs::path& file) {
  std::vector<json> out;
  std::string text = test::readFile(file);
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(json::parse(text.substr(start, nl - start)));
  return out;
}

// The place of the first call named so with these arguments, or -1.
std::ptrdiff_t indexOf(const std::vector<json>& log, const std::string& name, const json& args) {
  auto it = std::find_if(log.begin(), log.end(), [&](const json& l) {
    return l.value("call", "") == name && (args.is_null() || l["args"] == args);
  });
  return it == log.end() ? -1 : it - log.begin();
}

class ShopAndRateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = test::runShell("python3 " + q(std::string(VORN_SOURCE_DIR) + "/examples/demo-content/make_assets.py") +
                               " " + q((dir / "assets").string()) + " --scale 0.01 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    fs::copy_file(fs::path(VORN_MODULE_DIR) / "VornMobileClasses.swf", dir / "assets/VornMobileClasses.swf");
    auto key = tool("vornzone-tool", {"keygen", "--out", (dir / "keys/test").string()});
    ASSERT_EQ(key.status, 0) << key.out;
    publicKey = key.out.substr(0, 64);
    auto packed = tool("vornpack", {"--assets", (dir / "assets").string(), "--out", (dir / "content").string(),
                                    "--label", "e2e-1", "--sign-key", (dir / "keys/test.key").string()});
    ASSERT_EQ(packed.status, 0) << packed.out;
    server = std::make_unique<e2e::DevServer>(dir.path(), dir / "content");
    e2e::AppDir layout;
    layout.domain = server->url();
    layout.write(dir / "app");
    // The store page as a build gives it: the store's host and the package.
    auto settings = json::parse(test::readFile(dir / "app/settings.json"));
    settings["storePageUrl"] = std::string(kStorePage) + "&hl=ru";
    test::writeFile(dir / "app/settings.json", settings.dump(2));
  }

  e2e::LauncherRun launch(const std::string& steps) {
    test::writeFile(dir / "script.json", steps);
    const fs::path profile = fs::path(VORN_SOURCE_DIR) / "examples/profiles/phone.json";
    return e2e::runLauncher(dir.path(),
                            {"--headless", "--app-dir", (dir / "app").string(), "--storage", (dir / "storage").string(),
                             "--cache", (dir / "cache").string(), "--profile", profile.string(), "--call-log",
                             (dir / "calls.jsonl").string(), "--script", (dir / "script.json").string(),
                             "--screenshots", (dir / "shots").string()},
                            120, {{"VORN_SETTING_MODULE_PUBLIC_KEY", publicKey}});
  }

  test::TempDir dir;
  std::string publicKey;
  std::unique_ptr<e2e::DevServer> server;
};

// Pixels near the shop's price colour (0xf5c26b) in a rectangle of the screenshot.
int goldPixels(const platform::BitmapData& shot, double x, double y, double w, double h) {
  int n = 0;
  for (int py = int(y); py < int(y + h); ++py)
    for (int px = int(x); px < int(x + w); ++px) {
      const std::uint32_t p = shot.getPixel32(px, py);
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (std::abs(r - 0xf5) < 40 && std::abs(g - 0xc2) < 40 && std::abs(b - 0x6b) < 50) ++n;
    }
  return n;
}

}  // namespace

TEST_F(ShopAndRateRun, TheShopShowsTheStorePricesABuyStartsAPaymentAndTheRateButtonOpensThePrompt) {
  auto run = launch(R"js([
    {"waitFor": "DemoGame: the camp screen is ready", "timeout": 60000},
    {"waitFor": "ORVSInitiator.googleId", "timeout": 10000},
    {"tapOn": "shop", "timeout": 5000},
    {"waitFor": "DemoGame: the shop shows the store's prices", "timeout": 10000},
    {"sleep": 300}, {"screenshot": "shop"},
    {"tapOn": "buy0", "timeout": 5000},
    {"waitFor": "paymentSuccessful", "timeout": 10000},
    {"tapOn": "closePanel", "timeout": 5000},
    {"tapOn": "showRateWindow", "timeout": 5000},
    {"waitFor": "RateController.checkAndSendToServerAfterDelay()", "timeout": 10000},
    {"tapOn": "exit", "timeout": 5000}])js");
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  const auto log = readCallLog(dir / "calls.jsonl");

  // The offers' store ids went to the store as one JSON array, and the buy
  // button's offer (the first) to the payment.
  const auto products = indexOf(log, "ORVSBank_loadProducts",
                                json::array({R"(["ru.vorn.reals.100","ru.vorn.reals.500","ru.vorn.reals.1200"])"}));
  const auto payment = indexOf(log, "ORVSBank_addPayment", json::array({"ru.vorn.reals.100"}));
  ASSERT_GE(products, 0) << test::readFile(dir / "calls.jsonl");
  ASSERT_GT(payment, products);
  EXPECT_TRUE(run.logContains("GooglePlayPurchasesController.purchaseHandler ru.vorn.reals.100"));
  EXPECT_TRUE(run.logContains("DemoGame: the shop shows the store's prices: 75,00\u00a0руб. | 299,00\u00a0руб. | "
                              "599,00\u00a0руб."))
      << run.log;
  EXPECT_TRUE(run.logContains(R"("productId":"ru.vorn.reals.100")")) << "the payment's record is logged";

  // The prompt's texts, then the prompt without its feedback button.
  const auto title = indexOf(log, "ORVSRate_ChangeParams", json::array({"_alertTitle", "Проголосуйте за игру!"}));
  const auto rate = indexOf(log, "ORVSRate_RateIt", json::array({false}));
  ASSERT_GE(title, 0) << test::readFile(dir / "calls.jsonl");
  EXPECT_GT(rate, title);
  EXPECT_LT(indexOf(log, "ORVSRate_ChangeParams", json::array({"_alertRateButton", "Оценить"})), rate);
  EXPECT_LT(indexOf(log, "ORVSRate_ChangeParams", json::array({"_alertCancelButton", "Отмена"})), rate);
  EXPECT_LT(indexOf(log, "ORVSRate_ChangeParams", json::array({"_rateURL", kStorePage})), rate);
  // The service's server data named the device's accounts; the last one is
  // the player's Google account.
  EXPECT_TRUE(run.logContains("player.two@gmail.com")) << run.log;

  // The prices are drawn in the price colour on each of the three cards
  // (the shop's layout: 804 x 430 units centred; cards 236 wide, 20 apart,
  // 28 from the box's edge, 88 down; the price line 148 into a card).
  auto bytes = test::readFile(dir / "shots/shop.png");
  auto shot = platform::BitmapData::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(shot);
  const double scale = std::min(shot->width() / 1024.0, shot->height() / 620.0);
  const double areaW = std::max(1024.0, shot->width() / scale), areaH = std::max(620.0, shot->height() / scale);
  const double boxX = std::round((areaW - 804) / 2), boxY = std::round((areaH - 430) / 2);
  for (int card = 0; card < 3; ++card) {
    SCOPED_TRACE(card);
    const double x = boxX + 28 + card * 256, y = boxY + 88 + 144;
    EXPECT_GT(goldPixels(*shot, x * scale, y * scale, 236 * scale, 36 * scale), 150);
  }

  for (const std::string& text : {test::readFile(dir / "calls.jsonl"), run.log, run.stderrText})
    for (const auto& secret : kCredentials) EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}
