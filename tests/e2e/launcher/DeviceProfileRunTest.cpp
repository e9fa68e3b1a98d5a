// vornzone with the example device profiles against vornzone-devserver: what
// the launcher asks of the two native halves at start, as the call log
// records it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/support/E2eSupport.h"
#include "support/TestSupport.h"

using namespace vorn;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Both tests search the run's outputs for this text and expect not to find it.
constexpr const char* kSecret = "E2eTestSecretE2eTestSecret000000";

// Each test gets its own folder, server and application directory. The server is created before
// the configuration is written, because its url() becomes the launcher's domain.
class DeviceProfileRun : public ::testing::Test {
 protected:
  DeviceProfileRun() {
    test::writeFile(dir / "content" / "vorn" / "version.xml", "<version>20251224.7</version>\n");
    server_ = std::make_unique<e2e::DevServer>(dir.path(), dir / "content");
    e2e::AppDir app;
    app.domain = server_->url();
    app.write(dir / "app");
  }

  // Runs the test configuration with a profile up to stage B.
  e2e::LauncherRun runWith(const std::string& profile) {
    fs::path file = fs::path(VORN_SOURCE_DIR) / "examples" / "profiles" / profile;
    // The --exit-when text sets where the run stops; the call log it leaves in dir is read
    // afterwards by callLog().
    return e2e::runLauncher(dir.path(),
                            {"--headless", "--app-dir", (dir / "app").string(), "--storage", (dir / "storage").string(),
                             "--cache", (dir / "cache").string(), "--profile", file.string(), "--call-log",
                             (dir / "calls.jsonl").string(), "--exit-when", "VornMobileApp.preloadResources()"},
                            40);
  }

  // Parses one JSON value per line. Text after the last newline is not read, and a malformed line
  // throws, which fails the test.
  std::vector<json> callLog() const {
    std::vector<json> out;
    std::string text = test::readFile(dir / "calls.jsonl");
    for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(json::parse(text.substr(start, nl - start)));
    return out;
  }

  static std::vector<json> callsNamed(const std::vector<json>& log, const std::string& name) {
    std::vector<json> out;
    // contains() comes first because reading a missing key of a const json is undefined; entries
    // without a call name are skipped.
    std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                 [&](const json& l) { return l.contains("call") && l["call"] == name; });
    return out;
  }

  // Gives -1 for a name that does not occur. On the left of a less-than check that would pass, so
  // the order checks also need the calls to be shown present.
  static std::ptrdiff_t indexOf(const std::vector<json>& log, const std::string& name) {
    auto it = std::find_if(log.begin(), log.end(), [&](const json& l) { return l.contains("call") && l["call"] == name; });
    return it == log.end() ? -1 : it - log.begin();
  }

  // Declared before server_, so it is destroyed after it and the served folder outlives the server
  // object.
  test::TempDir dir;
  std::unique_ptr<e2e::DevServer> server_;
};

}  // namespace

TEST_F(DeviceProfileRun, APhoneWithTheServiceStartsItBeforeTheFirstAnalyticsEvent) {
  auto run = runWith("phone.json");
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  auto log = callLog();

  auto init = callsNamed(log, "ORVS_ServiceInit");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0]["ext"], "ru.larvo.games.ORVService");
  // The whole argument list is compared, so the second argument must appear as the redacted mark
  // and not as its value.
  EXPECT_EQ(init[0]["args"], json::parse(R"([92, "<redacted>", "{}"])"));
  auto firstEvent = callsNamed(log, "ORVS_sendGAEvent");
  ASSERT_FALSE(firstEvent.empty()) << run.log;
  EXPECT_EQ(firstEvent[0]["args"], json::parse(R"(["first", "start", "level", -1])"));
  EXPECT_LT(indexOf(log, "ORVS_ServiceInit"), indexOf(log, "ORVS_isSupported"));
  EXPECT_LT(indexOf(log, "ORVS_isSupported"), indexOf(log, "ORVS_sendGAEvent"));
  EXPECT_EQ(callsNamed(log, "ORVS_isSupported")[0]["result"], true);
  // Every action of the start reached the service, in the order logged.
  std::vector<std::string> logged, sent;
  // The marker is 9 characters long and the action runs to the next comma: ", action=start,
  // level=-1" gives "start".
  for (const auto& line : run.lines())
    if (auto at = line.find(", action="); line.starts_with("GoogleAnalyticsManager.createEvent:") && at != line.npos)
      logged.push_back(line.substr(at + 9, line.find(',', at + 9) - at - 9));
  for (const auto& e : firstEvent) sent.push_back(e["args"][1]);
  // Equal lists mean that no action was lost, added or swapped between the log and the service.
  EXPECT_EQ(sent, logged);
  // Also keeps two empty lists from passing as equal.
  EXPECT_GE(sent.size(), 3u) << "start, serverConfigLoaded, versionLoaded at least";

  auto social = callsNamed(log, "QES_init");
  ASSERT_EQ(social.size(), 1u);
  EXPECT_EQ(social[0]["ext"], "com.tevo.QeSocial");
  EXPECT_LT(indexOf(log, "QES_init"), indexOf(log, "ORVS_ServiceInit")) << "the entry opens the social bridge first";

  std::string calls = test::readFile(dir / "calls.jsonl");
  for (const std::string& text : {calls, run.log, run.stderrText}) EXPECT_EQ(text.find(kSecret), std::string::npos);
}

// The reverse of the phone case: when support is answered with false, the actions must still show
// in the log while no event call is made.
TEST_F(DeviceProfileRun, ATabletWithoutTheServiceSendsNoEventButLogsEveryAction) {
  auto run = runWith("tablet.json");
  ASSERT_EQ(run.status, 0) << run.stderrText << run.log;
  auto log = callLog();
  ASSERT_EQ(callsNamed(log, "ORVS_isSupported").size(), 1u);
  EXPECT_EQ(callsNamed(log, "ORVS_isSupported")[0]["result"], false);
  EXPECT_TRUE(callsNamed(log, "ORVS_sendGAEvent").empty());
  EXPECT_EQ(callsNamed(log, "QES_init").size(), 1u);
  // These must match the logged text letter for letter, including the spelling in the first one.
  for (const char* action : {"categoty:first, action=start, level=-1", "action=serverConfigLoaded", "action=versionLoaded"})
    EXPECT_TRUE(run.logContains(action)) << action << "\n" << run.log;
  EXPECT_TRUE(run.logContains("the game service is not supported on this device"));
  EXPECT_EQ(test::readFile(dir / "calls.jsonl").find(kSecret), std::string::npos);
  EXPECT_EQ(run.log.find(kSecret), std::string::npos);
}
