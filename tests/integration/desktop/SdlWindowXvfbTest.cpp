// A real SDL2 window on a private Xvfb server: it opens, shows a frame, and
// turns an injected key press into the stage's KeyboardEvent and the
// device-key handler's call.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/app/KeyboardEvent.h"
#include "platform/display/MouseEvent.h"
#include "platform/desktop/window/SdlWindow.h"
#include "platform/display/Shape.h"
#include "support/PrivateXvfb.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using vorn::test::findXvfb;
using vorn::test::PrivateXvfb;

namespace {

class SdlWindowXvfb : public vorn::test::LoopTest {};

}  // namespace

TEST_F(SdlWindowXvfb, OpensShowsAFrameAndReactsToAnInjectedKey) {
#if defined(__SANITIZE_ADDRESS__)
  // SDL's X11 and D-Bus libraries keep allocations until the process ends,
  // which LeakSanitizer reports as leaks of the test.
  GTEST_SKIP() << "not run under AddressSanitizer";
#endif
  std::string xvfb = findXvfb();
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  PrivateXvfb server;
  ASSERT_TRUE(server.start(xvfb)) << "Xvfb did not start";
  const char* oldDisplay = std::getenv("DISPLAY");
  std::string saved = oldDisplay ? oldDisplay : "";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);

  {
    auto stage = std::make_shared<Stage>(320, 200);
    auto box = std::make_shared<Shape>();
    box->graphics().beginFill(0x3366CC);
    box->graphics().drawRect(10, 10, 100, 50);
    stage->addChild(box);
    desktop::SdlWindow window(stage);
    std::vector<std::uint32_t> stageKeys, deviceKeys;
    stage->addTypedListener<KeyboardEvent>(KeyboardEvent::KEY_DOWN,
                                           [&](KeyboardEvent& e) { stageKeys.push_back(e.keyCode); });
    window.setDeviceKeyHandler([&](std::uint32_t code) {
      deviceKeys.push_back(code);
      return true;
    });
    loop.stepFrame();
    EXPECT_EQ(window.framesRendered(), 1u);
    EXPECT_EQ(window.frame().pixel(20, 20), 0xFF3366CCu);

    // The test reaches SDL through the copy the launcher library loaded.
    auto push = reinterpret_cast<int (*)(SDL_Event*)>(dlsym(RTLD_DEFAULT, "SDL_PushEvent"));
    ASSERT_NE(push, nullptr);
    for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_F1, SDLK_F3}) {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.windowID = window.windowId();
      e.key.state = SDL_PRESSED;
      e.key.keysym.sym = k;
      ASSERT_EQ(push(&e), 1);
    }
    loop.stepFrame();
    std::vector<std::uint32_t> expected = {KeyboardEvent::BACK, KeyboardEvent::MENU, KeyboardEvent::SEARCH};
    EXPECT_EQ(stageKeys, expected);
    EXPECT_EQ(deviceKeys, expected);
    EXPECT_EQ(window.framesRendered(), 1u);  // nothing changed: no new frame
  }

  if (oldDisplay)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

TEST_F(SdlWindowXvfb, AStageLargerThanTheScreenIsScaledDownAndCentred) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "not run under AddressSanitizer";
#endif
  std::string xvfb = findXvfb();
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  PrivateXvfb server;
  // A laptop's screen under a phone of 1920 x 1080.
  ASSERT_TRUE(server.start(xvfb, "1366x768x24")) << "Xvfb did not start";
  const char* oldDisplay = std::getenv("DISPLAY");
  std::string saved = oldDisplay ? oldDisplay : "";
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  {
    auto stage = std::make_shared<Stage>(1920, 1080);
    stage->setColor(0x000000);
    auto box = std::make_shared<Shape>();  // the centre of the screen, 400 x 200
    box->graphics().beginFill(0xCC3366);
    box->graphics().drawRect(760, 440, 400, 200);
    stage->addChild(box);
    std::vector<std::pair<double, double>> downs;
    stage->addTypedListener<MouseEvent>(MouseEvent::MOUSE_DOWN,
                                        [&](MouseEvent& e) { downs.emplace_back(e.stageX, e.stageY); });
    desktop::SdlWindow window(stage);
    loop.stepFrame();

    using Win = void*;
    auto fromId = reinterpret_cast<Win (*)(std::uint32_t)>(dlsym(RTLD_DEFAULT, "SDL_GetWindowFromID"));
    auto sizeOf = reinterpret_cast<void (*)(Win, int*, int*)>(dlsym(RTLD_DEFAULT, "SDL_GetWindowSize"));
    auto placeOf = reinterpret_cast<void (*)(Win, int*, int*)>(dlsym(RTLD_DEFAULT, "SDL_GetWindowPosition"));
    auto surfaceOf = reinterpret_cast<SDL_Surface* (*)(Win)>(dlsym(RTLD_DEFAULT, "SDL_GetWindowSurface"));
    auto push = reinterpret_cast<int (*)(SDL_Event*)>(dlsym(RTLD_DEFAULT, "SDL_PushEvent"));
    ASSERT_TRUE(fromId && sizeOf && placeOf && surfaceOf && push);
    Win w = fromId(window.windowId());
    int width = 0, height = 0, x = 0, y = 0;
    sizeOf(w, &width, &height);
    placeOf(w, &x, &y);
    // 95 % of the screen's height (the tighter side here), the stage's shape kept, in
    // the middle.
    EXPECT_LT(window.scale(), 1.0);
    EXPECT_EQ(width, 1297);
    EXPECT_EQ(height, 730);
    EXPECT_NEAR(width / double(height), 1920.0 / 1080.0, 0.01);
    EXPECT_EQ(x, (1366 - width) / 2);
    EXPECT_EQ(y, (768 - height) / 2);
    EXPECT_EQ(stage->stageWidth(), 1920) << "the stage keeps the device's pixels";

    // The box is drawn at the window's centre, scaled; the corners stay black.
    SDL_Surface* shown = surfaceOf(w);
    ASSERT_NE(shown, nullptr);
    auto pixel = [&](int px, int py) {
      auto* row = static_cast<const std::uint8_t*>(shown->pixels) + py * shown->pitch;
      std::uint32_t v = *reinterpret_cast<const std::uint32_t*>(row + px * 4);
      return v & 0xFFFFFFu;
    };
    ASSERT_EQ(shown->format->BytesPerPixel, 4);
    EXPECT_EQ(pixel(width / 2, height / 2), 0xCC3366u);
    EXPECT_EQ(pixel(width / 2 + 150, height / 2), 0u) << "the box is 400 stage pixels wide, 270 window pixels";
    EXPECT_EQ(pixel(5, 5), 0u);

    // A click at the window's centre reaches the stage at the stage's centre.
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = window.windowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = width / 2;
    e.button.y = height / 2;
    ASSERT_EQ(push(&e), 1);
    loop.stepFrame();
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_NEAR(downs[0].first, 960, 2);
    EXPECT_NEAR(downs[0].second, 540, 2);
  }
  if (oldDisplay)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
}
