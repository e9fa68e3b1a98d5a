// The sign-in sample as a user runs it: vornzone-tool renders the account
// chooser and the creation form headless with the font module, at the two
// phone sizes, and the pictures show the states the tool brought them to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "support/TestSupport.h"

using namespace vorn::platform;

namespace {

int ch(std::uint32_t p, int shift) { return int((p >> shift) & 255); }
int brightness(std::uint32_t p) { return (ch(p, 16) + ch(p, 8) + ch(p, 0)) / 3; }
bool green(std::uint32_t p) { return ch(p, 8) > 90 && ch(p, 16) < 90 && ch(p, 0) < 90; }

class SigninSample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new vorn::test::TempDir;
    std::string cmd = std::string(VORN_BIN_DIR) + "/vornzone-tool signin-sample --out " +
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
  // Over a rectangle in design units of a screen of the given height (the
  // design surface is 620 units high on both sizes).
  struct Area {
    int max = 0;
    int matching = 0;
  };
  static Area scan(const BitmapData& p, double x0, double y0, double x1, double y1, bool (*test)(std::uint32_t)) {
    double k = p.height() / 620.0;
    Area a;
    for (double y = y0; y < y1; y += 0.5)
      for (double x = x0; x < x1; x += 0.5) {
        auto px = p.getPixel32(int(x * k), int(y * k));
        a.max = std::max(a.max, brightness(px));
        if (test && test(px)) ++a.matching;
      }
    return a;
  }

  static inline vorn::test::TempDir* dir = nullptr;
  static inline int status = -1;
};

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{1920, 1080}, {1280, 720}};

std::string name(const char* stem, Size s) {
  return std::string(stem) + "-" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".png";
}

}  // namespace

TEST_F(SigninSample, TheChooserOpensOnItsFirstRow) {
  ASSERT_EQ(status, 0);
  for (Size s : kSizes) {
    SCOPED_TRACE(s.w);
    auto p = picture(name("chooser", s));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width(), s.w);
    EXPECT_EQ(p->height(), s.h);
    // Two rows of 66 units in the middle of the design width; the chosen
    // first one shows its name in full white, the second faded.
    double width = s.w / (s.h / 620.0);
    double left = std::round((width - 530) / 2);
    double top = std::round((620 - 303) / 2.0);
    auto first = scan(*p, left + 80, top + 15, left + 400, top + 50, nullptr);
    auto second = scan(*p, left + 80, top + 83, left + 400, top + 118, nullptr);
    EXPECT_GT(first.max, 240);
    EXPECT_LT(second.max, first.max - 30);
  }
}

TEST_F(SigninSample, TheCreationFormCallsTheTypedNameFree) {
  ASSERT_EQ(status, 0);
  for (Size s : kSizes) {
    SCOPED_TRACE(s.w);
    auto p = picture(name("create", s));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width(), s.w);
    double width = s.w / (s.h / 620.0);
    double formX = std::round((width - 607) / 2);
    double formY = 65 + std::round((620 - 65 - 510) / 2.0);
    // "Отличный позывной!" in green under the nickname field.
    auto message = scan(*p, formX + 20, formY + 89, formX + 220, formY + 109, green);
    EXPECT_GT(message.matching, 40);
    // The typed name in bold white inside the dark field.
    auto field = scan(*p, formX + 25, formY + 50, formX + 200, formY + 80, nullptr);
    EXPECT_GT(field.max, 240);
  }
}

TEST(SigninSampleArguments, RefusesBadArguments) {
  std::string tool = std::string(VORN_BIN_DIR) + "/vornzone-tool signin-sample";
  for (const char* args : {"", "--out /tmp/x --width 1280", "--out /tmp/x --dpi 0", "--out /tmp/x --bogus 1"}) {
    SCOPED_TRACE(args);
    auto r = vorn::test::runShell(tool + " " + args + " 2>&1");
    EXPECT_NE(r.status, 0);
  }
}
