/*
 * Checks how a screen's size, dots per inch and manufacturer text become a scale, a diagonal, a
 * device class and an art set. ScaleSettings::init does the computing; the results are read back
 * partly from ScaleSettings and partly from GUIConfig. Both keep their state in statics, so the
 * fixture resets them around each test. Three of the values throw until init has run, while the
 * others start with defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "toolkit/GUIConfig.h"
#include "toolkit/ScaleSettings.h"

using namespace vorn;
using toolkit::GUIConfig;
using toolkit::ScaleSettings;

namespace {

// The reset runs at both ends, so a test neither inherits static state nor leaves it behind. The
// destructor also drops the manufacturer source, or a lambda installed by one test could answer in
// a later one.
class ScaleSettingsTest : public test::LoopTest {
 protected:
  ScaleSettingsTest() { reset(); }
  ~ScaleSettingsTest() override {
    reset();
    ScaleSettings::setManufacturerSource(nullptr);
  }
  static void reset() {
    ScaleSettings::resetForTesting();
    GUIConfig::resetForTesting();
  }
};

// Compared character for character with the thrown text, which says ScaleOptions although the
// class is ScaleSettings.
const char* kNotInited = "ScaleOptions not inited. Use ScaleOptions.init before calling scale";

}  // namespace

TEST_F(ScaleSettingsTest, BeforeInitOnlyTheGuardedValuesFail) {
  // The unary plus turns each captureless lambda into a plain function pointer. Without it the
  // three would have different types and the braced list would not deduce.
  for (auto read : {+[] { (void)ScaleSettings::scale(); }, +[] { (void)ScaleSettings::worldScale(); },
                    +[] { (void)ScaleSettings::resourcePath(); }}) {
    try {
      read();
      // Does not throw, so the remaining readers are still tried after one fails.
      ADD_FAILURE() << "read before init";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), kNotInited);
    }
  }
  EXPECT_EQ(ScaleSettings::lowPath(), "/low");
  EXPECT_TRUE(ScaleSettings::low());
  EXPECT_TRUE(std::isnan(ScaleSettings::diagonal()));
  EXPECT_EQ(GUIConfig::deviceType(), "desktop");
  EXPECT_FALSE(GUIConfig::isTouchDevice());
  EXPECT_FALSE(GUIConfig::isEmulator());
  EXPECT_FALSE(GUIConfig::isIOS);
  EXPECT_FALSE(GUIConfig::useCacheDirectory);
}

TEST_F(ScaleSettingsTest, ScreensGiveScaleDiagonalClassAndArtSet) {
  struct Case {
    std::uint32_t w, h;
    double dpi;
    double scale;  // exact
    double diagonal;
    const char* device;
    const char* resourcePath;
    double worldScale;
  };
  // The scale is the smaller of long side / 1024 and short side / 620. For 1920 x 1080 these are
  // 1.875 and 1.7419, so the height decides; for 2560 x 1600 they are 2.5 and 2.58, so the width
  // does. A scale above 1.5 selects "/100" with world scale 1, anything else "/75" with 0.75.
  const Case cases[] = {
      {1920, 1080, 320, 1.7419354838709677, 6.884, "mobile", "/100", 1},
      {1280, 720, 213, 1.1612903225806452, 6.895, "mobile", "/75", 0.75},
      {720, 1280, 213, 1.1612903225806452, 6.895, "mobile", "/75", 0.75},  // portrait turns landscape
      {2560, 1600, 320, 2.5, 9.434, "tablet", "/100", 1},
      {1024, 600, 160, 600.0 / 620.0, 7.418, "mobile", "/75", 0.75},       // below 1 is allowed
      {1536, 930, 240, 1.5, 7.482, "mobile", "/75", 0.75},                   // 1.5 still takes the 75 % set
      {1537, 931, 240, 1537.0 / 1024.0, 7.487, "mobile", "/100", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ScaleSettings::init(c.w, c.h, c.dpi, "Android Linux");
    // Compared exactly, as a rounding difference near 1.5 could switch the art set; the diagonals
    // in the table are rounded to three decimals and need the tolerance.
    EXPECT_EQ(ScaleSettings::scale(), c.scale);
    EXPECT_NEAR(ScaleSettings::diagonal(), c.diagonal, 0.001);
    EXPECT_EQ(GUIConfig::deviceType(), c.device);
    EXPECT_EQ(ScaleSettings::resourcePath(), c.resourcePath);
    EXPECT_EQ(ScaleSettings::worldScale(), c.worldScale);
    EXPECT_EQ(ScaleSettings::lowPath(), "/low");
    EXPECT_TRUE(GUIConfig::isTouchDevice());
  }
}

TEST_F(ScaleSettingsTest, SevenAndAHalfInchesExactlyIsATablet) {
  // 1200 x 900 has a 1500-pixel diagonal: 7.5 inches at 200 dpi.
  struct Case {
    double dpi;
    const char* device;
  };
  // The neighbouring doubles of 200 pin the limit from both sides: slightly more dpi makes the
  // diagonal shorter than 7.5, slightly less makes it longer. NaN fails every ordered comparison,
  // so the tablet result holds only while mobile is the class that needs a successful "less than
  // 7.5".
  const Case cases[] = {{200, "tablet"},
                        {std::nextafter(200.0, 1e9), "mobile"},
                        {std::nextafter(200.0, 0.0), "tablet"},
                        {0, "tablet"},  // infinite diagonal
                        {std::numeric_limits<double>::quiet_NaN(), "tablet"},
                        {400, "mobile"}};
  for (const auto& c : cases) {
    ScaleSettings::init(1200, 900, c.dpi, "Android Linux");
    EXPECT_EQ(GUIConfig::deviceType(), c.device) << c.dpi << " dpi, diagonal " << ScaleSettings::diagonal();
  }
  ScaleSettings::init(1200, 900, 200, "Android Linux");
  EXPECT_EQ(ScaleSettings::diagonal(), 7.5);
}

TEST_F(ScaleSettingsTest, AnyManufacturerButAndroidLinuxIsAnEmulator) {
  struct Case {
    const char* manufacturer;
    bool emulator;
  };
  // The match is exact: a change of case or one trailing blank is enough to count as an emulator.
  const Case cases[] = {{"Android Linux", false}, {"android linux", true}, {"Android Linux ", true},
                        {"", true},              {"Linux", true}};
  for (const auto& c : cases) {
    ScaleSettings::init(1920, 1080, 320, c.manufacturer);
    EXPECT_EQ(GUIConfig::isEmulator(), c.emulator) << '"' << c.manufacturer << '"';
  }
  // The three-argument form asks the installed source, and an empty text
  // when there is none.
  ScaleSettings::setManufacturerSource(nullptr);
  ScaleSettings::init(1920, 1080, 320);
  EXPECT_TRUE(GUIConfig::isEmulator());
  ScaleSettings::setManufacturerSource([] { return std::string("Android Linux"); });
  ScaleSettings::init(1920, 1080, 320);
  EXPECT_FALSE(GUIConfig::isEmulator());
}

TEST_F(ScaleSettingsTest, InitWritesTheSizeDiagonalScaleAndOsToTheLog) {
  ScaleSettings::init(1080, 1920, 320, "Android Linux");
  // Labels and values arrive as separate lines. The portrait size is logged long side first, and
  // 0.5625 is 1080 / 1920.
  const std::vector<std::string> expected = {"aspect", "0.5625", "SIZE ~1920", "1080", "DIAGONAL ~6.884084906507182\"",
                                             "Scale 1.7419354838709677", "OS", "Android Linux"};
  EXPECT_EQ(console.lines(), expected);
}

TEST_F(ScaleSettingsTest, EachInitRecomputesEverything) {
  // The first init gives the opposite of each value checked after the second, so anything left
  // over would show.
  ScaleSettings::init(2560, 1600, 320, "Windows");
  EXPECT_EQ(GUIConfig::deviceType(), "tablet");
  EXPECT_TRUE(GUIConfig::isEmulator());
  ScaleSettings::init(1280, 720, 213, "Android Linux");
  EXPECT_EQ(GUIConfig::deviceType(), "mobile");
  EXPECT_FALSE(GUIConfig::isEmulator());
  EXPECT_EQ(ScaleSettings::resourcePath(), "/75");
}

TEST_F(ScaleSettingsTest, DeviceClassIsOneOfTheThree) {
  for (const char* type : {GUIConfig::MOBILE, GUIConfig::TABLET, GUIConfig::DESKTOP}) {
    GUIConfig::setDeviceType(type);
    EXPECT_EQ(GUIConfig::deviceType(), type);
  }
  // The loop ended on DESKTOP, so reading "desktop" afterwards shows that a refused name leaves
  // the earlier class in place.
  EXPECT_THROW(GUIConfig::setDeviceType("phone"), std::invalid_argument);
  EXPECT_EQ(GUIConfig::deviceType(), "desktop");
}
