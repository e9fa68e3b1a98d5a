#pragma once
// The whole desktop runtime as one object, so the launcher, the tools and the
// tests wire it up alike: the libuv loop with frames, the application object
// attached to it (its exit ends the run), HTTP over libcurl, the storage,
// cache and application folders, the store folder, the debug console's
// file, the device profile (screen, manufacturer, native halves, call log),
// the stage at the profile's screen size and the presenter that shows it: a
// window when one can be opened, otherwise the headless renderer; and the
// embedded web view (WebKitGTK in its helper process, over the window, or on
// an X server of the helper's own when headless).
//
// A run ends with a status: the application's exit (its code), finish(), the
// time-out, SIGINT or SIGTERM (130 and 143), or a closed window (0).
//
//   DesktopRuntime rt(options);       // throws DesktopRuntimeError
//   rt.stage()->addChild(entry);
//   int status = rt.run();
//
// One runtime per process at a time: it installs process-wide facilities
// (the loop, the transport, the application object's handlers) and puts
// them back when destroyed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/desktop/DeviceProfile.h"

namespace vorn::platform {
class Stage;
}

namespace vorn::platform::desktop {

class CurlTransport;

class UvLoop;
class Presenter;

class DesktopRuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DesktopRuntimeOptions {
  enum class Display {
    Auto,      // a window when a display is there, headless otherwise
    Window,    // a window or DesktopRuntimeError
    Headless,  // never a window
  };

  // Empty paths keep FileSystem's defaults (XDG data and cache folders, the
  // current folder as the application folder).
  std::filesystem::path appDir;
  std::filesystem::path storageDir;
  std::filesystem::path cacheDir;
  // Empty: the store's own default below the storage root.
  std::filesystem::path storeDir;
  // The default device when none is given.
  std::optional<DeviceProfile> profile;
  Display display = Display::Auto;
  // Debug-console lines go to this file instead of stderr.
  std::string logFile;
  // Each debug-console line starts with the seconds since the runtime was
  // made ("[12.345] ").
  bool logTimes = false;
  // Every native extension call, one JSON line each.
  std::string callLog;
  std::string windowTitle = "VornZone";
  // The web view's helper; empty: HelperWebViewHost's default (next to the
  // running executable).
  std::filesystem::path webViewHelper;
  bool handleSignals = true;
};

class DesktopRuntime {
 public:
  static constexpr int kTimeoutStatus = 3;
  static constexpr int kInterruptedStatus = 130;
  static constexpr int kTerminatedStatus = 143;

  explicit DesktopRuntime(DesktopRuntimeOptions options);
  ~DesktopRuntime();
  DesktopRuntime(const DesktopRuntime&) = delete;
  DesktopRuntime& operator=(const DesktopRuntime&) = delete;

  UvLoop& loop();
  const std::shared_ptr<Stage>& stage() const;
  Presenter& presenter();
  // The HTTP transport (its idle time-out is the launcher's to set).
  CurlTransport& http();
  bool windowed() const;
  // Why there is no window when one was wanted (empty otherwise).
  const std::string& windowFallbackReason() const;
  const DeviceProfile& profile() const;

  // Runs the loop until the run ends; returns its status.
  int run();
  // Ends the run with this status; the first end wins, later calls are
  // ignored. reason (if any) is what the launcher tells its user.
  void finish(int status, std::string reason = {});
  bool finished() const;
  std::optional<int> status() const;
  const std::string& finishReason() const;

  // Ends the run with kTimeoutStatus after ms milliseconds of the running
  // clock. A second call replaces the first.
  void setTimeout(std::int64_t ms);

  // Renders what has changed and writes the current frame as PNG. Throws
  // std::runtime_error when the file cannot be written.
  void writeScreenshot(const std::filesystem::path& file);

  // Called once when the run ends, before the loop stops.
  void onFinish(std::function<void(int status)> handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::platform::desktop
