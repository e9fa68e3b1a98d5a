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
#include "platform/desktop/SdlWindow.h"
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
