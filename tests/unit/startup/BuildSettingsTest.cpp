/*
 * Checks how build settings are read from a JSON file and from environment variables, and how
 * loosely typed JSON values become level numbers. The settings are static state shared by the
 * whole process, so the fixture's tests first point them at a file in a temporary directory and
 * then read them through the static getters. A variable set during a test is seen by the next
 * getter call without a reload. The fixture's destructor clears the variables and the loaded file
 * again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "startup/BuildSettings.h"
#include "core/LevelValue.h"
#include "support/TestSupport.h"

using namespace vorn;
using startup::BuildSettings;

namespace {

// Made up for the tests: the real one lives only in the packaged settings.
constexpr const char* kSecret = "Tz4pLm8QwX2nRv6BkY9cHs3JdF7gNa5E";

class BuildSettingsTest : public test::LoopTest {
 protected:
  // Both the environment and the loaded settings outlive a test, so they are cleared here. A test
  // that sets another variable must add its name to this list, or the value leaks into the tests
  // that follow.
  ~BuildSettingsTest() override {
    for (const char* n : {"VORN_SETTING_ORVS_APP_ID", "VORN_SETTING_ORVS_SECRET", "VORN_SETTING_STORE_PAGE_URL"})
      unsetenv(n);
    // This name is not written by the tests, so the reload finds no file to take values from.
    BuildSettings::reloadFrom(dir / "none.json");
  }
  void write(const std::string& json) {
    test::writeFile(dir / "settings.json", json);
    BuildSettings::reloadFrom(dir / "settings.json");
  }
  // Looks for a piece from the start and one from the end of kSecret, so a line that quotes only
  // part of it counts too. Both pieces must change together with kSecret, or the check would pass
  // whatever is logged.
  bool logMentionsSecret() const {
    for (const auto& l : console.lines())
      if (l.find("Tz4pLm") != std::string::npos || l.find("gNa5E") != std::string::npos) return true;
    return false;
  }
  test::TempDir dir;
};

}  // namespace

TEST_F(BuildSettingsTest, EnvironmentNamesAreUpperSnakeCase) {
  EXPECT_EQ(BuildSettings::environmentName("orvsAppId"), "VORN_SETTING_ORVS_APP_ID");
  EXPECT_EQ(BuildSettings::environmentName("orvsSecret"), "VORN_SETTING_ORVS_SECRET");
  EXPECT_EQ(BuildSettings::environmentName("oauthSuccessUrl"), "VORN_SETTING_OAUTH_SUCCESS_URL");
  EXPECT_EQ(BuildSettings::environmentName("publicWebHost"), "VORN_SETTING_PUBLIC_WEB_HOST");
  EXPECT_EQ(BuildSettings::environmentName("storePageUrl"), "VORN_SETTING_STORE_PAGE_URL");
  EXPECT_EQ(BuildSettings::environmentName("key2Name"), "VORN_SETTING_KEY2_NAME");
}

TEST_F(BuildSettingsTest, FileValuesAndEnvironmentOverrides) {
  write(std::string(R"({"orvsAppId": 92, "orvsSecret": ")") + kSecret +
        R"(", "storePageUrl": "https://store.example/a", "publicWebHost": "https://www.vornzone.example"})");
  EXPECT_EQ(BuildSettings::orvsAppId(), 92);
  EXPECT_EQ(BuildSettings::orvsSecret(), kSecret);
  EXPECT_EQ(BuildSettings::storePageUrl(), "https://store.example/a");
  EXPECT_EQ(BuildSettings::publicWebHost(), "https://www.vornzone.example");
  EXPECT_EQ(BuildSettings::oauthSuccessUrl(), std::nullopt);

  // No reload follows: the getters have to consult the environment when called, and 17 wins over
  // the file's 92. The secret has no variable here and still comes from the file.
  setenv("VORN_SETTING_ORVS_APP_ID", "17", 1);
  setenv("VORN_SETTING_STORE_PAGE_URL", "https://other.example/b", 1);
  EXPECT_EQ(BuildSettings::orvsAppId(), 17);
  EXPECT_EQ(BuildSettings::storePageUrl(), "https://other.example/b");
  EXPECT_EQ(BuildSettings::orvsSecret(), kSecret);
  EXPECT_FALSE(logMentionsSecret());
}

TEST_F(BuildSettingsTest, AnIdThatIsNotAPositiveWholeNumberIsRefused) {
  // Each entry is pasted in as raw JSON, so the quoted ones arrive as texts and the others as
  // numbers. 9.5 is refused, not cut to 9, and 99999999999 is positive and whole but too large for
  // a 32-bit int.
  for (const char* bad : {"\"92a\"", "-1", "0", "9.5", "99999999999", "\"\""}) {
    SCOPED_TRACE(bad);
    write(std::string(R"({"orvsAppId": )") + bad + "}");
    EXPECT_EQ(BuildSettings::orvsAppId(), std::nullopt);
  }
}

TEST_F(BuildSettingsTest, AMissingOrDamagedFileLeavesTheEnvironmentAndNeverQuotesTheFile) {
  BuildSettings::reloadFrom(dir / "absent.json");
  EXPECT_EQ(BuildSettings::orvsSecret(), std::nullopt);
  EXPECT_TRUE(console.contains("BuildSettings: no settings file at"));

  // Broken right after the secret: the parser's own message would quote it.
  write(std::string(R"({"orvsSecret": ")") + kSecret + R"(" "orvsAppId": 92})");
  EXPECT_EQ(BuildSettings::orvsSecret(), std::nullopt);
  EXPECT_TRUE(console.contains("is not valid JSON (at byte"));
  write("[1, 2]");
  EXPECT_TRUE(console.contains("is not a JSON object"));

  // The last file read was an array, so the variable alone supplies the value. The log check comes
  // after it and so covers all the reloads above.
  setenv("VORN_SETTING_ORVS_SECRET", kSecret, 1);
  EXPECT_EQ(BuildSettings::orvsSecret(), kSecret);
  EXPECT_FALSE(logMentionsSecret());
}

TEST_F(BuildSettingsTest, ThePackagedFileHoldsEverySetting) {
  BuildSettings::reloadFrom(std::filesystem::path(VORN_SOURCE_DIR) / "assets" / "settings.json");
  EXPECT_EQ(BuildSettings::orvsAppId(), 92);
  auto secret = BuildSettings::orvsSecret();
  ASSERT_TRUE(secret);
  // Only size and alphabet are checked, so a failure prints no part of the value.
  EXPECT_EQ(secret->size(), 32u);
  EXPECT_TRUE(std::all_of(secret->begin(), secret->end(), [](unsigned char c) { return std::isalnum(c); }));
  for (auto v : {BuildSettings::oauthSuccessUrl(), BuildSettings::publicWebHost(), BuildSettings::storePageUrl()}) {
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->starts_with("https://")) << *v;
  }
}

TEST(LevelValueTest, NumbersAndNumericTextsConvert) {
  struct Case {
    nlohmann::json value;
    std::optional<int> level;
  };
  // Apart from spaces around it, the whole text must be a number: " 12 " gives 12 but "7a" gives
  // nothing. Fractions are cut, 7.9 to 7, and an exponent is accepted, "1e2" being 100. What does
  // not fit an int, such as 1e12, gives nothing and does not wrap; 1 << 63 is one more than the
  // largest signed 64-bit number.
  const Case cases[] = {
      {7, 7},           {"7", 7},           {" 12 ", 12},           {7.9, 7},         {-3, -3},
      {"0", 0},         {0, 0},             {"1e2", 100},           {nullptr, std::nullopt},
      {"", std::nullopt}, {"  ", std::nullopt}, {"7a", std::nullopt}, {"inf", std::nullopt},
      {"nan", std::nullopt}, {"0x10", std::nullopt}, {true, std::nullopt}, {nlohmann::json::object(), std::nullopt},
      {nlohmann::json::array({7}), std::nullopt}, {1e12, std::nullopt}, {"99999999999", std::nullopt},
      {std::uint64_t(1) << 63, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(core::levelFromValue(c.value), c.level) << c.value.dump();
}
