// vornzone-tool display: the demo asks it before it promises a window.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/E2eSupport.h"
#include "support/PrivateXvfb.h"
#include "support/TestSupport.h"

using namespace vorn;

// The same command runs three times and only DISPLAY changes: a private Xvfb, no value at all, and
// a display that cannot be reached.
TEST(DisplayTool, TellsAReachableDisplayFromOneThatIsNot) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "SDL's X11 libraries keep allocations LeakSanitizer reports";
#endif
  const std::string xvfb = test::findXvfb();
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  test::TempDir dir;
  test::PrivateXvfb x;
  ASSERT_TRUE(x.start(xvfb, "1366x768x24"));
  // The list is taken by value, so the two entries added here stay within one call. An entry of
  // nullopt takes the variable out of the child's environment. Without that, a Wayland session or
  // a driver chosen on the machine running the tests could answer in place of DISPLAY.
  auto probe = [&](std::vector<std::pair<std::string, std::optional<std::string>>> env) {
    env.push_back({"WAYLAND_DISPLAY", std::nullopt});
    env.push_back({"SDL_VIDEODRIVER", std::nullopt});
    auto p = std::make_unique<e2e::ChildProcess>(std::vector<std::string>{e2e::binary("vornzone-tool"), "display"},
                                                 dir.path(), "display", env);
    const int status = p->wait(std::chrono::seconds(20));
    return std::make_tuple(status, p->stdoutText(), p->stderrText());
  };
  auto [up, upOut, upErr] = probe({{"DISPLAY", x.display()}});
  EXPECT_EQ(up, 0) << upErr;
  EXPECT_EQ(upOut, "x11 1366x768\n");

  auto [none, noneOut, noneErr] = probe({{"DISPLAY", std::nullopt}});
  EXPECT_EQ(none, 1);
  EXPECT_EQ(noneErr, "vornzone-tool display: no window: no display (DISPLAY is not set)\n");

  const std::string nobody = test::unreachableDisplay();
  auto [gone, goneOut, goneErr] = probe({{"DISPLAY", nobody}});
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(goneOut, "");
  // rfind from position 0 is a prefix test: the wording after "cannot be reached" is left open.
  EXPECT_EQ(goneErr.rfind("vornzone-tool display: no window: the display " + nobody + " cannot be reached", 0), 0u)
      << goneErr;
}
