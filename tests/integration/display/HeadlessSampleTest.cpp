// The headless sample, as a user runs it: the tool writes a PNG that shows a
// picture, a line of text in Open Sans and a filtered box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "support/TestSupport.h"

using namespace vorn::platform;

namespace {
int ch(std::uint32_t p, int shift) { return int((p >> shift) & 255); }
}  // namespace

TEST(HeadlessSample, WritesPictureTextAndFilteredBox) {
  if (!std::filesystem::exists("/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"))
    GTEST_SKIP() << "Open Sans is not installed";
  vorn::test::TempDir dir;
  std::string out = (dir / "sample.png").string();
  std::string cmd = std::string(VORN_BIN_DIR) + "/vornzone-tool render-sample --out " + out + " --picture " +
                    VORN_SOURCE_DIR + "/tests/fixtures/display/red-blue-16x8.jpg > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto bytes = vorn::test::readFile(out);
  auto png = BitmapData::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_EQ(png->width(), 640);
  ASSERT_EQ(png->height(), 360);

  // The 16 x 8 picture is scaled into 300 x 150 at (20, 20): red left, blue right.
  std::uint32_t left = png->getPixel32(60, 90), right = png->getPixel32(280, 90);
  EXPECT_GT(ch(left, 16), 180);
  EXPECT_LT(ch(left, 0), 90);
  EXPECT_GT(ch(right, 0), 180);
  EXPECT_LT(ch(right, 16), 90);

  // White text on the dark background below the picture.
  int white = 0;
  for (int y = 225; y < 275; ++y)
    for (int x = 20; x < 400; ++x)
      if (ch(png->getPixel32(x, y), 16) > 200 && ch(png->getPixel32(x, y), 0) > 200) ++white;
  EXPECT_GT(white, 400);

  // The box's cyan glow shows just left of it; the background does not.
  std::uint32_t glow = png->getPixel32(414, 110), far = png->getPixel32(380, 110);
  EXPECT_GT(ch(glow, 8), 120);
  EXPECT_GT(ch(glow, 0), 120);
  EXPECT_EQ(far, 0xFF202830u);
}
