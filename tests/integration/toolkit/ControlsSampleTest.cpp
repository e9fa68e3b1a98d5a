// The controls sample as a user runs it: vornzone-tool renders the input
// controls headless with the font module, and the pictures show each
// control in the state it was tapped into.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "support/TestSupport.h"

using namespace vorn::platform;

namespace {

int ch(std::uint32_t p, int shift) { return int((p >> shift) & 255); }
int brightness(std::uint32_t p) { return (ch(p, 16) + ch(p, 8) + ch(p, 0)) / 3; }
bool orange(std::uint32_t p) { return ch(p, 16) > 180 && ch(p, 8) > 60 && ch(p, 8) < 200 && ch(p, 0) < 90; }

// 1920 x 1080 at 320 dpi, the tool's default screen.
constexpr double kScale = 1080 / 620.0;

class ControlsSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new vorn::test::TempDir;
    std::string cmd = std::string(VORN_BIN_DIR) + "/vornzone-tool controls-sample --out " +
                      vorn::test::shellQuote((*dir / "out").string()) + " > /dev/null";
    status = std::system(cmd.c_str());
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static std::shared_ptr<BitmapData> picture(const std::string& name) {
    auto bytes = vorn::test::readFile(*dir / "out" / name);
    return BitmapData::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  // The pixel at a point in design units.
  static std::uint32_t at(const BitmapData& p, double x, double y) {
    return p.getPixel32(int(x * kScale), int(y * kScale));
  }
  // Brightest pixel and mean brightness over a rectangle in design units.
  struct Area {
    int max = 0;
    double mean = 0;
  };
  static Area scan(const BitmapData& p, double x0, double y0, double x1, double y1) {
    Area a;
    int n = 0;
    for (double y = y0; y < y1; y += 0.5)
      for (double x = x0; x < x1; x += 0.5) {
        int b = brightness(at(p, x, y));
        a.max = std::max(a.max, b);
        a.mean += b;
        ++n;
      }
    a.mean /= n;
    return a;
  }
  static int countIn(const BitmapData& p, double x0, double y0, double x1, double y1, bool (*test)(std::uint32_t)) {
    int n = 0;
    for (double y = y0; y < y1; y += 0.5)
      for (double x = x0; x < x1; x += 0.5)
        if (test(at(p, x, y))) ++n;
    return n;
  }

  static inline vorn::test::TempDir* dir = nullptr;
  static inline int status = -1;
};

}  // namespace

TEST_F(ControlsSample, WritesTheSixPictures) {
  ASSERT_EQ(status, 0);
  std::map<std::string, std::pair<int, int>> sizes;
  for (const char* name :
       {"text-focused.png", "text-unfocused.png", "combo-open.png", "radio.png", "check-on.png", "check-off.png"}) {
    auto p = picture(name);
    ASSERT_NE(p, nullptr) << name;
    sizes[name] = {p->width(), p->height()};
  }
  EXPECT_EQ(sizes["text-focused.png"], sizes["text-unfocused.png"]);
  EXPECT_EQ(sizes["check-on.png"], sizes["check-off.png"]);
  EXPECT_EQ(sizes["text-focused.png"], (std::pair<int, int>{int(400 * kScale + 0.5), int(96 * kScale + 0.5)}));
}

TEST_F(ControlsSample, TextInputFocusedAndNot) {
  ASSERT_EQ(status, 0);
  auto off = picture("text-unfocused.png");
  auto on = picture("text-focused.png");
  // The box is at (22, 38), 356 x 40; its field starts 5 units in.
  // Unfocused: the placeholder, dimmed, over the dark box.
  auto placeholder = scan(*off, 27, 42, 200, 60);
  EXPECT_GT(placeholder.max, 90);
  EXPECT_LT(placeholder.max, 190);
  // Focused: the typed name at full white and a caret after it.
  auto typed = scan(*on, 27, 42, 90, 60);
  EXPECT_GT(typed.max, 200);
  EXPECT_LT(scan(*on, 120, 42, 370, 60).max, 60);  // the placeholder is gone
  // The box is brighter while focused (30 % on its dark gradient).
  auto boxOff = scan(*off, 250, 66, 370, 74);
  auto boxOn = scan(*on, 250, 66, 370, 74);
  EXPECT_GT(boxOn.mean, boxOff.mean * 1.15);
  // Sunken: darker than the panel above it.
  EXPECT_LT(scan(*off, 250, 48, 370, 58).mean + 8, scan(*off, 250, 28, 370, 35).mean);
}

TEST_F(ControlsSample, ComboBoxOpenOnItsSecondRow) {
  ASSERT_EQ(status, 0);
  auto p = picture("combo-open.png");
  // Rows of 139 x 40 from (30, 20); row backgrounds right of their texts.
  auto row = [&](int i) { return at(*p, 160, 20 + 40 * i + 20); };
  EXPECT_LE(brightness(row(1)), 2);                 // 0x000000, chosen
  EXPECT_NEAR(ch(row(0), 16), 0x11 / 2, 2);         // 0x111111, greyed: halved
  EXPECT_NEAR(ch(row(2), 16), 0x11 / 2, 2);
  auto text = [&](int i) { return scan(*p, 33, 20 + 40 * i + 10, 120, 20 + 40 * i + 30).max; };
  EXPECT_GT(text(1), 170);  // 0xCCCCCC
  EXPECT_LT(text(0), 120);  // the same grey halved
  EXPECT_LT(text(2), 120);
  EXPECT_GT(text(0), 60);
}

TEST_F(ControlsSample, RadioGroupMarksTheChosenTile) {
  ASSERT_EQ(status, 0);
  auto p = picture("radio.png");
  // Tiles of 150 x 40 from (22, 20), 160 apart; the mark is at (20, 20) in each.
  std::vector<int> marks;
  for (int i = 0; i < 3; ++i) {
    double x = 22 + 160 * i + 20, y = 40;
    marks.push_back(countIn(*p, x - 4, y - 4, x + 4, y + 4, orange));
  }
  EXPECT_EQ(marks[0], 0);
  EXPECT_GT(marks[1], 20);
  EXPECT_EQ(marks[2], 0);
  // Unchosen tiles are faded: their labels are dimmer.
  EXPECT_GT(scan(*p, 22 + 160 + 36, 28, 22 + 160 + 120, 52).max,
            scan(*p, 22 + 36, 28, 22 + 120, 52).max + 60);
}

TEST_F(ControlsSample, TickBoxTickedAndNot) {
  ASSERT_EQ(status, 0);
  auto on = picture("check-on.png");
  auto off = picture("check-off.png");
  // The 15-unit box at (22, 20); the rules text from x = 46.
  EXPECT_GT(countIn(*on, 23, 21, 36, 34, orange), 60);
  EXPECT_EQ(countIn(*off, 23, 21, 36, 34, orange), 0);
  EXPECT_GT(brightness(at(*off, 23.3, 27.5)), 200);  // the white rim
  EXPECT_LT(brightness(at(*off, 29.5, 27.5)), 60);   // the dark well inside
  EXPECT_GT(brightness(at(*on, 27, 30)), 200);        // the white tick
  EXPECT_GT(scan(*on, 46, 20, 300, 36).max, 200);     // the rules line
}

TEST(ControlsSampleArguments, RefusesBadArguments) {
  std::string tool = std::string(VORN_BIN_DIR) + "/vornzone-tool controls-sample";
  EXPECT_NE(std::system((tool + " > /dev/null 2>&1").c_str()), 0);  // no --out
  EXPECT_NE(std::system((tool + " --out /tmp/vorn-x --dpi 0 > /dev/null 2>&1").c_str()), 0);
  EXPECT_NE(std::system((tool + " --out /tmp/vorn-x --font-module /nonexistent.swf > /dev/null 2>&1").c_str()), 0);
}
