// render-sample: draws a small scene headless (a picture, a line of text in
// Open Sans, a gradient box with a glow and a drop shadow) and writes it as
// PNG. It exercises the same rendering path as the window.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ToolCommand.h"
#include "platform/desktop/window/HeadlessPresenter.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/text/FontRegistry.h"

namespace {

using namespace vorn::platform;

// Builds the picture that run uses when no --picture is given. Each pixel starts as sky and may
// then be overwritten by the sun or the ground.
std::shared_ptr<BitmapData> samplePicture() {
  // A sky with a sun: enough structure to see scaling and placement.
  auto bd = std::make_shared<BitmapData>(320, 180, false, 0xFF000000);
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) {
      // Red and green rise and blue falls on the way down: 40, 90, 200 in the top row and 110,
      // 160, 154 at y = 140, the last row of sky.
      int r = 40 + y / 2, g = 90 + y / 2, b = 200 - y / 3;
      double d = std::hypot(x - 240.0, y - 60.0);
      // The commas join the three assignments into one statement, so all of them depend on the if.
      if (d < 30) r = 255, g = 220, b = 60;
      // The green value climbs from 110 to 129 and starts again every 20 pixels, which gives
      // vertical stripes.
      if (y > 140) r = 30, g = 110 + (x % 20), b = 40;
      // Each channel stays within 0 to 255 in all three cases, so the shifted values cannot run
      // into each other and need no clamping.
      bd->setPixel(x, y, std::uint32_t(r << 16 | g << 8 | b));
    }
  return bd;
}

std::shared_ptr<BitmapData> loadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument("cannot read " + path);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return BitmapData::decode(bytes);
}

// Fonts are registered before the text field that names them is made, and the frame is written
// once all three objects are on the stage.
int run(const std::vector<std::string>& argv) {
  std::string out, picture, fonts = "/usr/share/fonts/truetype/open-sans";
  vorn::cli::OptionParser().value("--out", out).value("--picture", picture).value("--fonts", fonts).parse(argv);
  if (out.empty()) throw std::invalid_argument("--out FILE.png is needed");

  auto& reg = FontRegistry::instance();
  reg.registerFile("Open Sans", fonts + "/OpenSans-Regular.ttf");
  // Shares its family name with the regular face; the flag tells them apart.
  reg.registerFile("Open Sans", fonts + "/OpenSans-Bold.ttf", true);

  auto stage = std::make_shared<Stage>(640, 360);
  stage->setColor(0x202830);
  vorn::platform::desktop::HeadlessPresenter presenter(stage);

  auto pic = std::make_shared<Bitmap>(picture.empty() ? samplePicture() : loadPicture(picture), true);
  pic->setX(20);
  pic->setY(20);
  // A picture of width 0 is left unscaled, as the width is a divisor below.
  if (pic->bitmapData()->width() > 0) {
    // Taking the smaller ratio fits the picture into 300 x 170 with its proportions kept. The
    // built-in 320 x 180 one gets min(0.9375, 0.944), so it is drawn 300 x 168.75. Smaller
    // pictures are enlarged.
    double s = std::min(300.0 / pic->bitmapData()->width(), 170.0 / pic->bitmapData()->height());
    pic->setScaleX(s);
    pic->setScaleY(s);
  }
  stage->addChild(pic);

  auto text = std::make_shared<TextField>();
  text->setDefaultTextFormat(TextFormat("Open Sans", 28.0, 0xFFFFFFu, true));
  text->setAutoSize("left");
  text->setText("VornZone in Open Sans");
  text->setX(20);
  text->setY(230);
  stage->addChild(text);

  auto box = std::make_shared<Sprite>();
  Matrix m;
  // The gradient box has the size of the rectangle drawn below, so the colours span it exactly;
  // the quarter turn makes them run from top to bottom.
  m.createGradientBox(180, 120, M_PI / 2);
  box->graphics().beginGradientFill("linear", {0xFF8800, 0x8800FF}, {1, 1}, {0, 255}, m);
  box->graphics().drawRoundRect(0, 0, 180, 120, 16);
  box->graphics().endFill();
  box->setX(420);
  box->setY(50);
  box->setFilters({std::make_shared<GlowFilter>(0x00FFFF, 1, 16, 16, 2, 3),
                   std::make_shared<DropShadowFilter>(8, 45, 0x000000, 0.8, 8, 8)});
  stage->addChild(box);

  presenter.writePng(out);
  std::printf("wrote %s (%d x %d)\n", out.c_str(), stage->stageWidth(), stage->stageHeight());
  return 0;
}

vorn::tool::ToolCommandRegistrar reg({"render-sample", "renders a sample scene headless to a PNG file",
                                      "usage: vornzone-tool render-sample --out FILE.png [--picture FILE]\n"
                                      "                                   [--fonts DIR]\n\n"
                                      "Draws a picture (FILE, PNG or JPEG, or a built-in one), a line of\n"
                                      "text in Open Sans (faces read from DIR, by default the system's\n"
                                      "Open Sans folder) and a gradient box with a glow and a drop shadow,\n"
                                      "and writes the frame as PNG.",
                                      run});

}  // namespace
