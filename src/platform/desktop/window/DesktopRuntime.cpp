/*
 * Builds the desktop runtime step by step, runs its loop until a status is recorded, and takes
 * everything down again. The constructor goes through setUp; its failure path and the destructor
 * both go through tearDown, which therefore has to cope with a runtime that is only half made. The
 * application's exit, a signal, the time-out, a closed window and a direct call all meet in
 * Impl::finish, which keeps the first status and stops the loop so that run() can return it. Later
 * steps use earlier ones: the presenter needs the stage, and the web views need to know whether a
 * window was opened.
 */
#include "platform/desktop/window/DesktopRuntime.h"

#include <SDL2/SDL.h>
#include <uv.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/app/Application.h"
#include "platform/desktop/window/ApplicationKeys.h"
#include "platform/desktop/CurlTransport.h"
#include "platform/desktop/window/DisplayProbe.h"
#include "platform/desktop/window/HeadlessPresenter.h"
#include "platform/desktop/window/HelperWebViewHost.h"
#include "platform/desktop/window/SdlWindow.h"
#include "platform/desktop/UvLoop.h"
#include "platform/display/Stage.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/DebugConsole.h"
#include "platform/native/ExtensionContext.h"
#include "platform/store/LocalStore.h"

namespace vorn::platform::desktop {

namespace {

// A folder that already exists passes, since create_directories reports no error for it. The
// message ends with the system's reason only when there is one.
void ensureDirectory(const std::filesystem::path& dir, const char* what) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir))
    throw DesktopRuntimeError(std::string("cannot use ") + what + " folder " + dir.string() +
                              (ec ? ": " + ec.message() : ""));
}

}  // namespace

struct DesktopRuntime::Impl {
  DesktopRuntimeOptions options;
  DeviceProfile profile;
  std::unique_ptr<UvLoop> loop;
  std::unique_ptr<CurlTransport> http;
  std::shared_ptr<Stage> stage;
  std::unique_ptr<Presenter> presenter;
  std::unique_ptr<HelperWebViewHost> webViews;
  bool windowed = false;
  std::string fallbackReason;
  // Each of these flags is set only after its step has succeeded, so tearDown resets just what
  // this runtime installed. If the log file cannot be opened, for example, consoleFileSet stays
  // false and the console's file is left as it was.
  bool consoleFileSet = false;
  bool consoleTimesSet = false;
  bool callLogSet = false;
  bool handlersSet = false;

  void setUp(DesktopRuntime* owner);
  void tearDown();

  std::optional<int> status;
  std::string reason;
  std::vector<std::function<void(int)>> finishHandlers;
  // Zero means that no time-out is pending.
  Loop::TimerId timeoutTimer = 0;
  std::vector<uv_signal_t*> signals;

  // Recording the status before the handlers run makes the first end win: a handler that calls
  // finish() again returns at the first line. The pending time-out is cancelled because it has
  // nothing left to end.
  void finish(int code, std::string why) {
    if (status) return;
    status = code;
    reason = std::move(why);
    if (timeoutTimer) {
      loop->cancelTimer(timeoutTimer);
      timeoutTimer = 0;
    }
    // The handlers are walked in a copy, so one that registers another through onFinish does not
    // disturb the iteration; the newcomer is not called.
    auto handlers = finishHandlers;
    for (auto& h : handlers) loop->invoke([&] { h(code); });
    loop->stop();
  }

  // libuv delivers the signal as an ordinary callback on a loop turn, not inside a signal handler,
  // so finish() may allocate and call out freely. The handle lives on the heap because libuv uses
  // it until its close callback has run, which is where tearDown deletes it.
  void watchSignal(int signum) {
    auto* h = new uv_signal_t{};
    uv_signal_init(loop->uv(), h);
    h->data = this;
    uv_signal_start(
        h,
        [](uv_signal_t* s, int num) {
          auto* self = static_cast<Impl*>(s->data);
          // The statuses follow the shell's habit of 128 plus the signal number: 130 for SIGINT
          // (2) and 143 for SIGTERM (15).
          self->finish(num == SIGINT ? kInterruptedStatus : kTerminatedStatus,
                       num == SIGINT ? "interrupted" : "terminated");
        },
        signum);
    // A signal watcher alone must not keep the loop running.
    uv_unref(reinterpret_cast<uv_handle_t*>(h));
    signals.push_back(h);
  }

  // Tries for a window unless the options forbid it or, in Auto, the environment names no display.
  // A failed attempt is an error in Window mode; in Auto it leaves its reason in fallbackReason
  // and the headless presenter takes over.
  void openPresenter() {
    using Display = DesktopRuntimeOptions::Display;
    if (options.display != Display::Headless) {
      if (options.display == Display::Auto && !DisplayProbe::environmentNamesADisplay()) {
        fallbackReason = "no display (DISPLAY is not set)";
      } else {
        try {
          // A driver chosen by hand is the user's to pick.
          const char* chosen = std::getenv("SDL_VIDEODRIVER");
          // The hint has to be in place before the window starts the video system, because SDL
          // picks its driver at that moment.
          if (!(chosen && *chosen)) SDL_SetHint(SDL_HINT_VIDEODRIVER, DisplayProbe::driversForEnvironment().c_str());
          SdlWindow::Options wo;
          wo.title = options.windowTitle;
          auto window = std::make_unique<SdlWindow>(stage, wo);
          // SDL can succeed with a driver that shows nothing. Throwing here treats that like any
          // other failed window: the local window is destroyed and the catch block below decides
          // what follows.
          if (!(chosen && *chosen) && DisplayProbe::invisibleDriver(SDL_GetCurrentVideoDriver()))
            throw std::runtime_error(std::string("the display cannot be reached (SDL chose its ") +
                                     SDL_GetCurrentVideoDriver() + " driver)");
          // Closing the window is the player leaving: the run ends normally.
          window->setCloseHandler([this] { finish(0, "the window was closed"); });
          presenter = std::move(window);
          windowed = true;
        } catch (const std::exception& e) {
          // With DISPLAY set to ":9", "cannot start the video system: x11 not available" becomes
          // "the display :9 cannot be reached (x11 not available)". Other messages stay as they
          // are.
          std::string why = e.what();
          // SDL's "x11 not available" means the display the user named is
          // not there; say which.
          const std::string noVideo = "cannot start the video system: ";
          const char* display = std::getenv("DISPLAY");
          if (why.rfind(noVideo, 0) == 0 && display && *display)
            why = std::string("the display ") + display + " cannot be reached (" + why.substr(noVideo.size()) + ")";
          if (options.display == Display::Window) throw DesktopRuntimeError(why);
          fallbackReason = why;
        }
      }
    }
    if (!presenter) {
      presenter = std::make_unique<HeadlessPresenter>(stage);
    }
    presenter->setDeviceKeyHandler(applicationKeyHandler());
  }

  // Must follow openPresenter, since windowed decides whether the helpers run headless and the key
  // handler forwards to the presenter.
  void installWebViews() {
    HelperWebViewHost::Options wo;
    wo.helper = options.webViewHelper;
    wo.headless = !windowed;
    webViews = HelperWebViewHost::installOn(*loop, wo);
    // Device keys pressed while the page has the focus are the launcher's.
    webViews->setDeviceKeyHandler([this](std::uint32_t code) { presenter->keyDown(code); });
    if (auto* window = windowed ? dynamic_cast<SdlWindow*>(presenter.get()) : nullptr) {
      // Called once now, so the host knows its parent before a view is opened, and again through
      // the move handler, so that open views follow the window.
      auto follow = [this, window] {
        auto n = window->nativeWindow();
        webViews->setParentWindow({n.x11Window, n.x, n.y, window->scale()});
      };
      follow();
      window->setMoveHandler(follow);
    }
  }
};

// C++ does not run the destructor of an object whose constructor threw, so the catch block has to
// call tearDown itself.
DesktopRuntime::DesktopRuntime(DesktopRuntimeOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  try {
    impl_->setUp(this);
  } catch (...) {
    // A half-made runtime must not leave its handlers and files installed.
    impl_->tearDown();
    throw;
  }
}

void DesktopRuntime::Impl::setUp(DesktopRuntime* owner) {
  profile = options.profile.value_or(DeviceProfile{});

  // Folders first: everything after may read or write below them.
  if (!options.appDir.empty()) {
    // The application folder has to exist already, whereas the storage and cache folders are
    // created when they are absent.
    if (!std::filesystem::is_directory(options.appDir))
      throw DesktopRuntimeError("the application folder " + options.appDir.string() + " does not exist");
    FileSystem::setApplicationDirectory(options.appDir);
  }
  if (!options.storageDir.empty()) FileSystem::setStorageRoot(options.storageDir);
  if (!options.cacheDir.empty()) FileSystem::setCacheDirectory(options.cacheDir);
  ensureDirectory(FileSystem::storageRoot(), "the storage");
  ensureDirectory(FileSystem::cacheDirectory(), "the cache");
  // The default lies below the storage root, so it can only be worked out after setStorageRoot has
  // been applied.
  LocalStore::setDirectory(options.storeDir.empty() ? FileSystem::storageRoot() / ".store" : options.storeDir);
  // One process at a time on a storage: a second one stops here, before it
  // has read or written anything.
  LocalStore::lockDirectory();
  // The logs may be put below the storage root; no stored name may name them.
  if (!options.logFile.empty()) FileSystem::reservePath(options.logFile);
  if (!options.callLog.empty()) FileSystem::reservePath(options.callLog);

  if (!options.logFile.empty()) {
    if (!DebugConsole::setFile(options.logFile))
      throw DesktopRuntimeError("cannot open the log file " + options.logFile);
    consoleFileSet = true;
  }
  if (options.logTimes) {
    DebugConsole::setTimestamps(true);
    consoleTimesSet = true;
  }
  if (!options.callLog.empty()) {
    if (!ExtensionContext::setCallLog(options.callLog))
      throw DesktopRuntimeError("cannot open the call log " + options.callLog);
    callLogSet = true;
  }

  loop = std::make_unique<UvLoop>();
  auto& app = Application::instance();
  app.attachToLoop(*loop);
  installDeviceProfile(profile);
  // The application object is shared by the whole process and keeps these handlers with a raw
  // owner pointer; tearDown has to clear them before the runtime goes.
  app.setExitHandler([owner](int code) { owner->impl_->finish(code, {}); });
  app.setKeepAwakeHandler([owner](bool on) {
    DebugConsole::write(std::string("Application.keepAwake: ") + (on ? "on" : "off"));
    // Without a window the request is only logged, as there is no screen saver to hold back.
    if (owner->impl_->windowed) on ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
  });
  handlersSet = true;
  http = CurlTransport::installOn(*loop);

  stage = std::make_shared<Stage>(profile.screenWidth, profile.screenHeight);
  stage->setFullScreenSize(profile.screenWidth, profile.screenHeight);
  openPresenter();
  installWebViews();

  if (options.handleSignals) {
    watchSignal(SIGINT);
    watchSignal(SIGTERM);
  }
  loop->setFramesEnabled(true);
  // The application runs until something ends the run, whatever is pending.
  loop->setKeepAlive(true);
}

// Works from any point at which setUp may have thrown: the flags and the loop pointer are tested,
// and resetting an empty pointer does nothing.
void DesktopRuntime::Impl::tearDown() {
  if (handlersSet) {
    auto& app = Application::instance();
    app.setExitHandler(nullptr);
    app.setKeepAwakeHandler(nullptr);
    handlersSet = false;
  }
  for (auto* h : signals) {
    // uv_close finishes on a later loop turn, so the memory is released in its callback and not
    // here.
    uv_signal_stop(h);
    uv_close(reinterpret_cast<uv_handle_t*>(h),
             [](uv_handle_t* handle) { delete reinterpret_cast<uv_signal_t*>(handle); });
  }
  signals.clear();
  if (loop) {
    if (timeoutTimer) loop->cancelTimer(timeoutTimer);
    timeoutTimer = 0;
    loop->setFramesEnabled(false);
    loop->setKeepAlive(false);
  }
  // The helpers end before the window they sit over.
  webViews.reset();
  presenter.reset();
  stage.reset();
  http.reset();
  // The loop goes last: closing the handles above needs its turns.
  loop.reset();
  if (callLogSet) ExtensionContext::setCallLog("");
  if (consoleFileSet) DebugConsole::setFile("");
  if (consoleTimesSet) DebugConsole::setTimestamps(false);
  callLogSet = consoleFileSet = consoleTimesSet = false;
}

DesktopRuntime::~DesktopRuntime() { impl_->tearDown(); }

// The references returned here and below are valid only while the runtime lives.
UvLoop& DesktopRuntime::loop() { return *impl_->loop; }
const std::shared_ptr<Stage>& DesktopRuntime::stage() const { return impl_->stage; }
Presenter& DesktopRuntime::presenter() { return *impl_->presenter; }
CurlTransport& DesktopRuntime::http() { return *impl_->http; }
bool DesktopRuntime::windowed() const { return impl_->windowed; }
const std::string& DesktopRuntime::windowFallbackReason() const { return impl_->fallbackReason; }
const DeviceProfile& DesktopRuntime::profile() const { return impl_->profile; }

// If the run was ended before this call, the status is returned without turning the loop.
int DesktopRuntime::run() {
  Impl& m = *impl_;
  while (!m.status) {
    m.loop->run();
    // run() only returns early through stop(); without a status someone
    // stopped the loop directly (the default of a handler), which ends the
    // run normally.
    if (!m.status) m.finish(0, {});
  }
  return *m.status;
}

void DesktopRuntime::finish(int status, std::string reason) { impl_->finish(status, std::move(reason)); }
bool DesktopRuntime::finished() const { return impl_->status.has_value(); }
std::optional<int> DesktopRuntime::status() const { return impl_->status; }
const std::string& DesktopRuntime::finishReason() const { return impl_->reason; }

void DesktopRuntime::setTimeout(std::int64_t ms) {
  Impl& m = *impl_;
  if (m.timeoutTimer) m.loop->cancelTimer(m.timeoutTimer);
  m.timeoutTimer = m.loop->scheduleTimer(ms, [this, ms] {
    // The timer has fired, so its id is cleared first; otherwise finish() would try to cancel it.
    impl_->timeoutTimer = 0;
    impl_->finish(kTimeoutStatus, "timed out after " + std::to_string(ms) + " ms");
  });
}

void DesktopRuntime::writeScreenshot(const std::filesystem::path& file) {
  Impl& m = *impl_;
  m.presenter->renderIfChanged();
  if (file.has_parent_path()) {
    std::error_code ec;
    // An error here is not reported by itself; a folder that could not be made shows up when the
    // PNG is written.
    std::filesystem::create_directories(file.parent_path(), ec);
  }
  m.presenter->frame().writePng(file.string());
}

// A handler added after the run has ended is not called, because finish() goes through the list
// once.
void DesktopRuntime::onFinish(std::function<void(int status)> handler) {
  impl_->finishHandlers.push_back(std::move(handler));
}

}  // namespace vorn::platform::desktop
