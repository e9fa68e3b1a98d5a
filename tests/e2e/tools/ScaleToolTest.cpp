/*
 * Runs vornzone-tool scale through the shell and checks the JSON it prints for given screen sizes
 * and densities, and the exit status for arguments it refuses.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "e2e/support/E2eSupport.h"

namespace {

struct Run {
  int status;
  std::string out;
};

// The arguments reach the shell unquoted, so a test quotes a value with a space itself, as
// 'Windows 10' below.
Run tool(const std::string& args) {
  auto r = vorn::e2e::shell(std::string(VORN_BIN_DIR) + "/vornzone-tool " + args + " 2>/dev/null");
  return {r.status, r.out};
}

}  // namespace

TEST(ScaleTool, PrintsTheScalingOfAScreenAsOneJsonObject) {
  auto r = tool("scale 1080 1920 320");
  ASSERT_EQ(r.status, 0) << r.out;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["scale"], 1.7419354838709677);
  // The diagonal is in inches: the square root of 1080² + 1920² is about 2202.9 pixels, and
  // divided by 320 dots per inch that is 6.884.
  EXPECT_NEAR(j["diagonal"].get<double>(), 6.884, 0.001);
  EXPECT_EQ(j["deviceType"], "mobile");
  EXPECT_EQ(j["resourcePath"], "/100");
  EXPECT_EQ(j["worldScale"], 1);
  EXPECT_EQ(j["low"], true);
  EXPECT_EQ(j["lowPath"], "/low");
  EXPECT_EQ(j["isEmulator"], false);
  EXPECT_EQ(j.size(), 8u);
}

TEST(ScaleTool, ManufacturerAndDegenerateDensities) {
  auto r = tool("scale 2560 1600 0 --manufacturer 'Windows 10' --quiet");
  ASSERT_EQ(r.status, 0) << r.out;
  auto j = nlohmann::json::parse(r.out);
  // The density of 0 is the divisor, and JSON has no infinity, so the writer puts null.
  EXPECT_TRUE(j["diagonal"].is_null());  // infinite
  EXPECT_EQ(j["deviceType"], "tablet");
  EXPECT_EQ(j["isEmulator"], true);
}

TEST(ScaleTool, RejectsBadArgumentsWithAUsageStatus) {
  // 4294967296 is 2 to the 32nd, one more than 32 unsigned bits can hold.
  for (const char* bad : {"scale 1920 1080", "scale -1 1080 320", "scale 1920 1080 dpi", "scale 4294967296 1 1",
                          "scale 1920 1080 320 --bogus"}) {
    auto r = tool(bad);
    EXPECT_EQ(r.status, 64) << bad;
    EXPECT_EQ(r.out, "") << bad;
  }
}
