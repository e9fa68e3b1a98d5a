// vornzone: the launcher on the desktop. See LauncherOptions::usage().
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleFeed.h"
#include "LauncherOptions.h"
#include "ScreenRecorder.h"
#include "ScriptRunner.h"
#include "platform/desktop/CurlTransport.h"
#include "platform/desktop/window/DesktopRuntime.h"
#include "platform/desktop/window/Presenter.h"
#include "platform/desktop/UvLoop.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Stage.h"
#include "platform/fs/FileSystem.h"
#include "platform/modules/ClassSpace.h"
#include "app/VornMobilePreloaderAndroid.h"
#include "startup/BuildSettings.h"

namespace fs = std::filesystem;
using namespace vorn;
using launcher::LauncherOptions;

namespace {

constexpr const char* kEntryClass = "VornMobilePreloaderAndroid";

// The entry by its class name when the class space holds one under that name
// (a build or a loaded module may put its own there), otherwise the
// library's own.
std::shared_ptr<platform::DisplayObject> createEntry() {
  auto& space = platform::ClassSpace::instance();
  // createAs may give a null pointer; run() tests for that and ends with kFailure.
  if (space.isDefined(kEntryClass)) return space.createAs<platform::DisplayObject>(kEntryClass);
  return app::VornMobilePreloaderAndroid::create();
}

void say(const std::string& text) { std::fprintf(stderr, "vornzone: %s\n", text.c_str()); }

// The packaged application folder: the one the build assembles beside bin/,
// else the installed one (<prefix>/share/vornzone/app).
fs::path defaultAppDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path() / "app";
  // Goes up two levels from the executable: /b/bin/vornzone gives /b/app.
  const fs::path built = exe.parent_path().parent_path() / "app";
  const fs::path installed = (exe.parent_path() / cli::kAppDirFromBin).lexically_normal();
  // The installed folder is taken only when the built one is missing and the installed one exists.
  // With neither there, the built path is returned, and run() names it in its message.
  if (!fs::is_directory(built, ec) && fs::is_directory(installed, ec)) return installed;
  return built;
}

// Runs the launcher once and returns the process's exit status. The order matters: arguments are
// checked, the runtime is built, then the feed, recorder and script runner are attached, and the
// entry is created last, so what it writes or draws while starting is already being observed. Bad
// input gives kUsage; something that cannot be set up gives kFailure.
int run(const LauncherOptions& o) {
  platform::desktop::DesktopRuntimeOptions ro;

  // Everything read from the command line is checked before anything runs,
  // so a typo costs no start-up.
  if (!o.profile.empty()) {
    try {
      ro.profile = platform::desktop::DeviceProfile::load(o.profile);
    } catch (const std::exception& e) {
      say(e.what());
      return LauncherOptions::kUsage;
    }
  }
  std::vector<launcher::ScriptStep> steps;
  if (!o.script.empty()) {
    try {
      steps = launcher::Script::load(o.script);
    } catch (const std::exception& e) {
      say(e.what());
      return LauncherOptions::kUsage;
    }
  }
  // Refused up front, because otherwise the run would start and fail only on reaching its first
  // screenshot step.
  if (launcher::Script::usesScreenshots(steps) && o.screenshots.empty()) {
    say("the script takes screenshots: give --screenshots DIR");
    return LauncherOptions::kUsage;
  }
  if (!o.appDir.empty()) {
    if (!fs::is_directory(o.appDir)) {
      say("--app-dir " + o.appDir + " is not a folder");
      return LauncherOptions::kUsage;
    }
    ro.appDir = o.appDir;
  } else {
    // A missing default folder is kFailure, not kUsage as above, since the user gave no wrong
    // argument.
    ro.appDir = defaultAppDir();
    if (!fs::is_directory(ro.appDir)) {
      say("no application folder at " + ro.appDir.string() + " (build the vornzone_app target, install, or give --app-dir)");
      return LauncherOptions::kFailure;
    }
  }
  fs::path shots;
  if (!o.screenshots.empty()) {
    // Made absolute so that the path keeps naming the same folder if the working directory changes
    // during the run.
    shots = fs::absolute(o.screenshots);
    std::error_code ec;
    fs::create_directories(shots, ec);
    // The folder's presence decides, not ec, which only adds a reason to the message.
    if (!fs::is_directory(shots)) {
      say("cannot use the screenshots folder " + shots.string() + (ec ? ": " + ec.message() : ""));
      return LauncherOptions::kFailure;
    }
    // Screenshots may go below the storage root; no stored name may name them.
    platform::FileSystem::reservePath(shots);
  }
  ro.storageDir = o.storageDir;
  ro.cacheDir = o.cacheDir;
  ro.logFile = o.log;
  ro.logTimes = o.logTimes;
  ro.callLog = o.callLog;
  ro.display = o.headless ? platform::desktop::DesktopRuntimeOptions::Display::Headless
                          : platform::desktop::DesktopRuntimeOptions::Display::Auto;

  // Declared outside the block below, so it outlives the feed, recorder and runner, which use its
  // loop and stage and whose callbacks refer to it.
  std::unique_ptr<platform::desktop::DesktopRuntime> rt;
  try {
    rt = std::make_unique<platform::desktop::DesktopRuntime>(ro);
  } catch (const std::exception& e) {
    say(e.what());
    return LauncherOptions::kFailure;
  }
  // The build's settings are those of the application folder the runtime
  // now knows.
  if (auto ms = startup::BuildSettings::getInteger(startup::BuildSettings::HTTP_IDLE_TIMEOUT_MS)) {
    // The accepted range is 0 to 86400000 ms, both ends included. A value outside it is reported
    // and ignored; the run goes on.
    if (*ms >= 0 && *ms <= 24LL * 3600 * 1000)
      rt->http().setIdleTimeout(*ms);
    else
      say("httpIdleTimeoutMs is outside 0 to one day; HTTP keeps its idle time-out");
  }
  if (!o.headless && !rt->windowed()) say("no window (" + rt->windowFallbackReason() + "); running headless");

  int status = LauncherOptions::kFailure;
  {
    // Declared before the runner, which keeps a reference to it and removes its listener on
    // destruction; locals are destroyed in reverse order, so the feed is still there then.
    launcher::ConsoleFeed feed(rt->loop());
    if (!o.exitWhen.empty()) {
      feed.add([&rt, &o](const std::string& line) {
        // The return stops at the first matching text, so a line that contains several of them
        // calls finish() once.
        for (const auto& text : o.exitWhen)
          if (line.find(text) != std::string::npos) return rt->finish(LauncherOptions::kOk);
      });
    }
    if (o.timeoutMs) rt->setTimeout(*o.timeoutMs);

    std::unique_ptr<launcher::ScreenRecorder> recorder;
    if (!shots.empty()) {
      // The recorder only decides when to take a picture. The runtime writes it, and a failed
      // write ends the run with kFailure.
      recorder = std::make_unique<launcher::ScreenRecorder>(
          rt->loop(), *rt->stage(), shots, [&rt](const fs::path& file) { rt->writeScreenshot(file); },
          [&rt](const std::string& why) { rt->finish(LauncherOptions::kFailure, why); });
    }

    std::shared_ptr<launcher::ScriptRunner> runner;
    if (!steps.empty()) {
      launcher::ScriptRunner::Host host;
      // A borrowed pointer: the runner must not be used after the stage is gone.
      host.stage = rt->stage().get();
      // One script key is a full press, down and then up within the same call.
      host.key = [&rt](std::uint32_t code) {
        rt->presenter().keyDown(code);
        rt->presenter().keyUp(code);
      };
      // Without a folder this callback stays empty, which a screenshot step in the runner treats
      // as a failure.
      if (!shots.empty())
        host.screenshot = [&rt, shots](const std::string& name) { rt->writeScreenshot(shots / (name + ".png")); };
      host.finish = [&rt](int code, const std::string& why) { rt->finish(code, why); };
      runner = launcher::ScriptRunner::create(rt->loop(), feed, std::move(steps), std::move(host));
      // Before the entry is created, so the runner is listening when the loop delivers the entry's
      // first lines. The first step itself waits for a timer on the loop.
      runner->start();
    }

    std::shared_ptr<platform::DisplayObject> entry;
    try {
      entry = createEntry();
      if (!entry) {
        say(std::string("the entry class ") + kEntryClass + " is not a display object or failed to start");
        return LauncherOptions::kFailure;
      }
      rt->stage()->addChild(entry);
    } catch (const std::exception& e) {
      say(std::string("the entry class ") + kEntryClass + " failed to start: " + e.what());
      return LauncherOptions::kFailure;
    }

    status = rt->run();
    if (status != LauncherOptions::kOk && !rt->finishReason().empty()) say(rt->finishReason());
    // Where a script was when something else ended the run (a time-out,
    // --exit-when, the window); a step that ended it names itself.
    const bool stepEndedIt = rt->finishReason().rfind("script ", 0) == 0;
    if (runner && !runner->done() && runner->position() < runner->size() && !stepEndedIt)
      say("the run ended at script step " + std::to_string(runner->position() + 1) + " of " +
          std::to_string(runner->size()));
  }
  return status;
}

}  // namespace

// Help and version are answered before run(), so they need neither an application folder nor a
// runtime. Help goes first if both flags are set.
int main(int argc, char** argv) {
  LauncherOptions options;
  try {
    options = LauncherOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const launcher::UsageError& e) {
    return cli::reportUsage("vornzone", e.what());
  }
  if (options.help) {
    std::fputs(LauncherOptions::usage().c_str(), stdout);
    return LauncherOptions::kOk;
  }
  if (options.version) {
    std::printf("vornzone %s\n", cli::kVersion);
    return LauncherOptions::kOk;
  }
  return run(options);
}
