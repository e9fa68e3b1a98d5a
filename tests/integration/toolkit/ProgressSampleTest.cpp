// The loading-screen sample as a user runs it: vornzone-tool renders the
// update progress view headless with the packaged pictures and the font
// module, for two common phone screens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "support/TestSupport.h"

using namespace vorn::platform;

namespace {

int ch(std::uint32_t p, int shift) { return int((p >> shift) & 255); }
int brightness(std::uint32_t p) { return (ch(p, 16) + ch(p, 8) + ch(p, 0)) / 3; }

std::shared_ptr<BitmapData> runSample(const vorn::test::TempDir& dir, int w, int h, int dpi, double progress) {
  std::string out = (dir / ("sample_" + std::to_string(w) + ".png")).string();
  std::string cmd = std::string(VORN_BIN_DIR) + "/vornzone-tool progress-sample --width " + std::to_string(w) +
                    " --height " + std::to_string(h) + " --dpi " + std::to_string(dpi) + " --progress " +
                    std::to_string(progress) + " --out " + out + " > /dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto bytes = vorn::test::readFile(out);
  return BitmapData::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

struct Screen {
  int w, h, dpi;
};

}  // namespace

TEST(ProgressSample, LoadingScreenOnPhoneScreens) {
  vorn::test::TempDir dir;
  for (Screen s : {Screen{1920, 1080, 320}, Screen{1280, 720, 213}}) {
    SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h));
    // 0.45 over five segments: the bar shows a quarter of its length.
    auto png = runSample(dir, s.w, s.h, s.dpi, 0.45);
    ASSERT_EQ(png->width(), s.w);
    ASSERT_EQ(png->height(), s.h);
    double scale = s.h / 620.0;  // these screens are limited by their height
    auto px = [&](double x, double y) { return png->getPixel32(int(x * scale), int(y * scale)); };

    // Black above the 500-unit picture (which starts 60 units down).
    EXPECT_LT(brightness(px(551, 20)), 8);
    EXPECT_LT(brightness(px(20, 50)), 8);

    // The picture fills the middle with colour.
    int colourful = 0;
    for (int y = 80; y < 540; y += 10)
      for (int x = 10; x < 1090; x += 10)
        if (brightness(px(x, y)) > 30) ++colourful;
    EXPECT_GT(colourful, 46 * 108 / 3);

    // The bar: white from x = 190 over a quarter of 747 units at y = 378..383.
    EXPECT_GT(brightness(px(200, 380.5)), 240);
    EXPECT_GT(brightness(px(190 + 747 * 0.25 - 5, 380.5)), 240);
    EXPECT_LT(brightness(px(190 + 747 * 0.25 + 20, 380.5)), 240);

    // The logo's bright letters above the bar (its opaque part lies at about
    // y 173-284 of its strip, placed 207 units down).
    int logo = 0;
    for (double y = 207 + 175; y < 207 + 280; y += 4)
      for (double x = 100; x < 1000; x += 4)
        if (brightness(px(x, y)) > 180) ++logo;
    EXPECT_GT(logo, 300);

    // The hint line: white capitals on black below the picture.
    int text = 0, dark = 0;
    for (double y = 562; y < 618; y += 1)
      for (double x = 100; x < 1000; x += 1) {
        auto p = px(x, y);
        if (brightness(p) > 200) ++text;
        if (brightness(p) < 10) ++dark;
      }
    EXPECT_GT(text, 500);
    EXPECT_GT(dark, text * 3);
  }
}

TEST(ProgressSample, RefusesBadArguments) {
  std::string tool = std::string(VORN_BIN_DIR) + "/vornzone-tool progress-sample";
  EXPECT_NE(std::system((tool + " --width 1920 > /dev/null 2>&1").c_str()), 0);  // no --out
  EXPECT_NE(std::system((tool + " --out /tmp/x.png --progress 2 > /dev/null 2>&1").c_str()), 0);
  EXPECT_NE(std::system((tool + " --out /tmp/x.png --font-module /nonexistent.swf > /dev/null 2>&1").c_str()), 0);
}
