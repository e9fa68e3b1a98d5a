#pragma once
// The desktop's embedded web view: WebKitGTK in a helper process
// (vornzone-webview, built by this project and installed next to the
// launcher), one process per view, driven over a socket with the line
// protocol of WebViewProtocol.h. Helper messages arrive on the uv loop and
// reach the view's sink there.
//
// Windowed, the helper opens an undecorated window on the launcher's X
// display and keeps it over the launcher's window at the viewport (the host
// knows the window through setParentWindow); headless, the helper starts an
// X server of its own (Xvfb) and shows the page there. Either way the page
// reaches no network but the loopback unless the options say otherwise.
//
// A helper that is missing, does not start in time, sends what is not the
// protocol, or dies is reported to its view as engineFailed; nothing waits
// for it. Back, Menu and Search pressed in the helper's window come back as
// device keys.
//
// Wiring, like CurlTransport: create after the UvLoop, destroy before it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/web/WebViewHost.h"

namespace vorn::platform::desktop {

class UvLoop;

class HelperWebViewHost final : public WebViewHost {
 public:
  struct Options {
    // Empty: $VORN_WEBVIEW_HELPER, else vornzone-webview next to the running
    // executable.
    std::filesystem::path helper;
    // The helper brings its own X server; otherwise it uses $DISPLAY.
    bool headless = true;
    // Pages reach 127.0.0.0/8, ::1 and localhost only.
    bool loopbackOnly = true;
    // The helper runs scripts it is sent (tests drive pages this way).
    bool allowScripts = false;
    std::int64_t startTimeoutMs = 30000;
    // How long a closed helper may take to end before it is killed.
    std::int64_t closeTimeoutMs = 3000;
  };

  // The launcher's window: its X11 id, the screen position of its
  // content's top left corner, and its window pixels per stage pixel (below
  // 1 when a stage larger than the screen is shown scaled down).
  struct ParentWindow {
    std::uint64_t xid = 0;
    int x = 0;
    int y = 0;
    double scale = 1;
    bool operator==(const ParentWindow&) const = default;
  };

  HelperWebViewHost(UvLoop& loop, Options options);
  // Ends every helper; puts back the host installed before, if this one is.
  ~HelperWebViewHost() override;
  HelperWebViewHost(const HelperWebViewHost&) = delete;
  HelperWebViewHost& operator=(const HelperWebViewHost&) = delete;

  static std::unique_ptr<HelperWebViewHost> installOn(UvLoop& loop, Options options);
  static std::filesystem::path defaultHelperPath();

  std::unique_ptr<WebViewEngine> open(WebViewEngineSink& sink) override;

  // Views are placed relative to this window from now on (and moved now).
  void setParentWindow(const ParentWindow& parent);
  // Receives the runtime's key codes (KeyboardEvent::BACK...).
  void setDeviceKeyHandler(std::function<void(std::uint32_t keyCode)> handler) { keys_ = std::move(handler); }

  const Options& options() const { return options_; }
  // Helper processes not yet ended.
  std::size_t runningHelpers() const;

  struct Helper;

 private:
  friend struct Helper;
  UvLoop& loop_;
  Options options_;
  ParentWindow parent_;
  std::function<void(std::uint32_t)> keys_;
  std::set<Helper*> helpers_;
  WebViewHost* previous_ = nullptr;
  bool installed_ = false;
};

}  // namespace vorn::platform::desktop
