// The desktop runtime as the launcher and the tools wire it: real libuv loop,
// real files, headless frames.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/Application.h"
#include "platform/desktop/window/DesktopRuntime.h"
#include "platform/desktop/ProfileNativeHalf.h"
#include "platform/desktop/window/Presenter.h"
#include "platform/desktop/UvLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/DebugConsole.h"
#include "platform/native/ExtensionContext.h"
#include "platform/store/LocalStore.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using desktop::DesktopRuntime;
using desktop::DesktopRuntimeOptions;

namespace {

// Each test gets its own temporary folder and builds its runtime from options(), changing single
// fields where the case needs it. The runtime, the Application and the console share process-wide
// state, so what one test leaves behind could reach the next.
class DesktopRuntimeTest : public ::testing::Test {
 protected:
  // This body runs before the dir member is destroyed, so the stores are closed while their folder
  // still exists.
  ~DesktopRuntimeTest() override {
    LocalStore::closeAll();
    Application::instance().resetForTesting();
  }

  // A headless 64 by 48 device. The application folder is the temporary folder itself and so
  // exists; the storage folder does not yet, and the runtime has to create it.
  DesktopRuntimeOptions options() {
    DesktopRuntimeOptions o;
    o.appDir = dir.path();
    o.storageDir = dir / "storage";
    o.cacheDir = dir / "cache";
    o.display = DesktopRuntimeOptions::Display::Headless;
    o.logFile = (dir / "console.log").string();
    desktop::DeviceProfile p;
    p.screenWidth = 64;
    p.screenHeight = 48;
    p.screenDpi = 240;
    p.manufacturer = "Test Phone";
    o.profile = p;
    return o;
  }

  vorn::test::TempDir dir;
};

}  // namespace

TEST_F(DesktopRuntimeTest, SetsUpTheDeviceAndItsFolders) {
  DesktopRuntime rt(options());
  EXPECT_FALSE(rt.windowed());
  EXPECT_EQ(rt.stage()->stageWidth(), 64);
  EXPECT_EQ(rt.stage()->stageHeight(), 48);
  EXPECT_EQ(rt.stage()->fullScreenWidth(), 64);
  auto& app = Application::instance();
  EXPECT_EQ(app.screenWidth(), 64);
  EXPECT_EQ(app.manufacturer(), "Test Phone");
  // The density of 240 set in the profile has to reach the capabilities string.
  EXPECT_NE(app.capabilities().find("&DP=240"), std::string::npos);
  EXPECT_EQ(FileSystem::storageRoot(), dir / "storage");
  EXPECT_EQ(FileSystem::cacheDirectory(), dir / "cache");
  EXPECT_EQ(FileSystem::applicationDirectory(), dir.path());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "storage"));
  EXPECT_EQ(LocalStore::directory(), dir / "storage" / ".store");
  // The profile's halves serve the two known extensions.
  EXPECT_NE(ExtensionContext::createExtensionContext(desktop::kSocialExtensionId), nullptr);
}

TEST_F(DesktopRuntimeTest, TheApplicationsExitEndsTheRunWithItsCode) {
  DesktopRuntime rt(options());
  int finishedWith = -1;
  rt.onFinish([&](int s) { finishedWith = s; });
  // The exit comes from inside the running loop. The 5000 ms timeout is a safety net: a lost exit
  // then fails the status check instead of hanging the test.
  rt.loop().scheduleTimer(20, [] { Application::instance().exit(4); });
  rt.setTimeout(5000);
  EXPECT_EQ(rt.run(), 4);
  EXPECT_EQ(finishedWith, 4);
  // The first end stands.
  rt.finish(9, "late");
  EXPECT_EQ(rt.status(), 4);
}

TEST_F(DesktopRuntimeTest, TheTimeoutEndsTheRunWithStatus3AndFramesKeepComing) {
  DesktopRuntime rt(options());
  std::uint64_t frames = 0;
  auto h = rt.loop().frames().listen(Event::ENTER_FRAME, [&](Event&) { ++frames; });
  rt.setTimeout(150);
  EXPECT_EQ(rt.run(), DesktopRuntime::kTimeoutStatus);
  EXPECT_EQ(rt.finishReason(), "timed out after 150 ms");
  // A low bound on purpose: 150 ms leaves room for more than two frames even on a slow machine.
  EXPECT_GT(frames, 2u);
}

TEST_F(DesktopRuntimeTest, ASignalEndsTheRunCleanly) {
  DesktopRuntime rt(options());
  rt.setTimeout(5000);
  // Raised from a timer, so that the run is already under way. By default SIGTERM would kill the
  // whole test process, so reaching the next check already shows that the runtime handles it.
  rt.loop().scheduleTimer(10, [] { std::raise(SIGTERM); });
  EXPECT_EQ(rt.run(), DesktopRuntime::kTerminatedStatus);
}

TEST_F(DesktopRuntimeTest, ConsoleLinesGoToTheLogFileAndKeepAwakeIsLogged) {
  {
    // The inner scope destroys the runtime before the file is read.
    DesktopRuntime rt(options());
    DebugConsole::write("first line");
    Application::instance().setKeepAwake(true);
  }
  // Once the runtime is gone the console is back on stderr.
  DebugConsole::setStderrEnabled(false);
  // Stderr is off around this line to keep it out of the test's output; the exact comparison below
  // proves that it did not reach the old log file.
  DebugConsole::write("not in the file");
  DebugConsole::setStderrEnabled(true);
  auto text = vorn::test::readFile(dir / "console.log");
  EXPECT_EQ(text, "first line\nApplication.keepAwake: on\n");
}

TEST_F(DesktopRuntimeTest, LogTimesStampTheFileLinesButNotWhatSinksSeeAndEndWithTheRuntime) {
  std::vector<std::string> seen;
  auto sink = DebugConsole::addSink([&](std::string_view line) { seen.emplace_back(line); });
  {
    auto o = options();
    o.logTimes = true;
    DesktopRuntime rt(o);
    DebugConsole::write("at once");
    // Finishing from the timer ends run() with status 0 well before the timeout. The reference to
    // rt stays valid because the runtime outlives its run.
    rt.loop().scheduleTimer(120, [&rt] {
      DebugConsole::write("later");
      rt.finish(0, {});
    });
    rt.setTimeout(5000);
    EXPECT_EQ(rt.run(), 0);
  }
  // The sink writes into the local vector, so it must be gone before that is. Removing it here
  // also keeps "afterwards" out of the list.
  DebugConsole::removeSink(sink);
  EXPECT_EQ(seen, (std::vector<std::string>{"at once", "later"}));
  // The runtime's log file is closed; lines after it are not stamped.
  const std::string path = (dir / "after.log").string();
  ASSERT_TRUE(DebugConsole::setFile(path));
  DebugConsole::write("afterwards");
  DebugConsole::setFile("");
  EXPECT_EQ(vorn::test::readFile(path), "afterwards\n");

  const auto text = vorn::test::readFile(dir / "console.log");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, std::regex(R"(\[(\d+)\.(\d{3})\] at once\n\[(\d+)\.(\d{3})\] later\n)")))
      << text;
  // Seconds and a three-digit fraction become whole milliseconds: a stamp of [0.123] gives 0 *
  // 1000 + 123 = 123.
  const int first = std::stoi(m[1]) * 1000 + std::stoi(m[2]);
  const int second = std::stoi(m[3]) * 1000 + std::stoi(m[4]);
  EXPECT_LT(first, 1000) << "counted from the runtime's start";
  // The loop's timers count whole milliseconds from its cached time, the
  // stamps the steady clock to the millisecond: either may round its way.
  EXPECT_GE(second - first, 118) << "the timer's delay shows";
}

TEST_F(DesktopRuntimeTest, ScreenshotsShowTheStage) {
  DesktopRuntime rt(options());
  auto box = std::make_shared<Shape>();
  box->graphics().beginFill(0xCC3300);
  // The box covers the left half of the 64 pixel wide stage at full height. So x = 10 shows its
  // colour with full alpha, and x = 50 the white background.
  box->graphics().drawRect(0, 0, 32, 48);
  rt.stage()->addChild(box);
  // The "shots" folder does not exist yet, so the call has to create it.
  rt.writeScreenshot(dir / "shots" / "a.png");
  auto bytes = vorn::test::readFile(dir / "shots" / "a.png");
  auto png = BitmapData::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_EQ(png->width(), 64);
  ASSERT_EQ(png->height(), 48);
  EXPECT_EQ(png->getPixel32(10, 10), 0xFFCC3300u);
  EXPECT_EQ(png->getPixel32(50, 10), 0xFFFFFFFFu);
  // No folder can be created under /proc, not even by root, so this fails on every Linux account.
  EXPECT_THROW(rt.writeScreenshot("/proc/none/x.png"), std::runtime_error);
}

TEST_F(DesktopRuntimeTest, BadFoldersAndFilesAreClearErrors) {
  auto o = options();
  o.appDir = dir / "missing";
  EXPECT_THROW(DesktopRuntime{o}, desktop::DesktopRuntimeError);
  o = options();
  // Unlike for a screenshot, missing folders above the log file are not created.
  o.logFile = (dir / "no" / "such" / "folder" / "log").string();
  try {
    DesktopRuntime rt(o);
    // Reached only when the constructor did not throw. FAIL() records the failure and returns from
    // the test; it does not go through the catch below.
    FAIL();
  } catch (const desktop::DesktopRuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot open the log file"), std::string::npos);
  }
  // What a runtime that failed half-way had installed is gone again.
  o = options();
  // Only the call log's path is bad here, while console.log could be opened. Had the failed
  // constructor left that file installed, the line written below would land in it.
  o.callLog = (dir / "no" / "calls.jsonl").string();
  EXPECT_THROW(DesktopRuntime{o}, desktop::DesktopRuntimeError);
  DebugConsole::setStderrEnabled(false);
  DebugConsole::write("after the failure");
  DebugConsole::setStderrEnabled(true);
  EXPECT_EQ(vorn::test::readFile(dir / "console.log").find("after the failure"), std::string::npos);
  vorn::test::writeFile(dir / "file", "x");
  o = options();
  // "file" is a regular file, so no folder can be made below it, whatever the permissions.
  o.storageDir = dir / "file" / "below";
  EXPECT_THROW(DesktopRuntime{o}, desktop::DesktopRuntimeError);
}

TEST_F(DesktopRuntimeTest, AWindowThatCannotOpenIsAnErrorOnlyWhenAsked) {
  auto o = options();
  o.display = DesktopRuntimeOptions::Display::Auto;
  // Copied into strings because the pointer from getenv need not survive the changes to the
  // environment below.
  std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  std::string savedWayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  std::string savedDriver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  {
    // With Auto, a missing display is no error: the runtime goes on without a window and keeps the
    // reason.
    DesktopRuntime rt(o);
    EXPECT_FALSE(rt.windowed());
    EXPECT_NE(rt.windowFallbackReason().find("no display"), std::string::npos);
  }
  // Window insists on a window, so the same lack of a display must now throw.
  o.display = DesktopRuntimeOptions::Display::Window;
#if !defined(__SANITIZE_ADDRESS__)
  // (SDL's X11 and D-Bus libraries keep allocations that LeakSanitizer
  // reports, even when the display cannot be reached.)
  setenv("DISPLAY", ":4321", 1);  // nobody listens there
  EXPECT_THROW(DesktopRuntime{o}, desktop::DesktopRuntimeError);
  {
    // The application's exit reaches no dead runtime: without a handler it
    // stops the installed loop.
    desktop::UvLoop loop;
    // No check follows: that run() returns at all is the result. A handler left by the failed
    // runtime would be called on a destroyed object.
    loop.scheduleTimer(0, [] { Application::instance().exit(0); });
    loop.run();
  }
#endif
  // An unset variable was saved as an empty string and is unset again. The final 1 lets setenv
  // replace the value ":4321" set above.
  auto restore = [](const char* var, const std::string& v) { v.empty() ? unsetenv(var) : setenv(var, v.c_str(), 1); };
  restore("DISPLAY", saved);
  restore("WAYLAND_DISPLAY", savedWayland);
  restore("SDL_VIDEODRIVER", savedDriver);
}
