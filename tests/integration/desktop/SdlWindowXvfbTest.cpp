// A real SDL2 window on a private Xvfb server: it opens, shows a frame, and
// turns an injected key press into the stage's KeyboardEvent and the
// device-key handler's call.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/app/KeyboardEvent.h"
#include "platform/desktop/SdlWindow.h"
#include "platform/display/Shape.h"
#include "support/TestSupport.h"

extern char** environ;

using namespace vorn::platform;

namespace {

std::string findXvfb() {
  for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (access(p, X_OK) == 0) return p;
  return {};
}

// An X server of our own on a display number nobody uses.
class PrivateXvfb {
 public:
  bool start(const std::string& binary) {
    for (int n = 90; n < 200; ++n) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        continue;
      std::string display = ":" + std::to_string(n);
      std::vector<std::string> args = {binary, display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t fa;
      posix_spawn_file_actions_init(&fa);
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
      int rc = posix_spawn(&pid_, binary.c_str(), &fa, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&fa);
      if (rc != 0) return false;
      auto socket = "/tmp/.X11-unix/X" + std::to_string(n);
      for (int i = 0; i < 100; ++i) {
        if (std::filesystem::exists(socket)) {
          display_ = display;
          return true;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {  // lost a race for this number
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      stop();
    }
    return false;
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  ~PrivateXvfb() { stop(); }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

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
