#pragma once
// The embedded web view: a page shown over the stage in a rectangle of stage
// pixels, with its address, its history and its notices.
//
//   auto view = WebView::create();            // through the installed host
//   view->listen<LocationChangeEvent>(LocationChangeEvent::LOCATION_CHANGE, ...);
//   view->setStage(stage.get());
//   view->setViewPort({0, 0, 1024, 620});
//   view->loadURL(address);
//   ...
//   view->dispose();
//
// Events, always on the loop thread and never inside a call on the view:
// LocationChangeEvent "locationChanging" (a navigation asks for an address,
// again for every redirect) and "locationChange" (the view now shows it;
// location() already has it), Event "complete" (a page finished loading),
// ErrorEvent "error": a page that could not be loaded (PAGE_LOAD_ERROR_ID)
// or an engine that could not start or died (ENGINE_ERROR_ID; the view is
// dead then, and calls on it do nothing). A listener may dispose of the view
// or drop the last reference to it.
//
// The view shows only while it has a stage and a non-empty viewport; it
// loads either way. Disposing closes the page; later calls do nothing.

#include <memory>
#include <string>

#include "platform/display/Rectangle.h"
#include "platform/events/EventDispatcher.h"
#include "platform/web/WebViewHost.h"

namespace vorn::platform {

class Stage;

class WebView : public EventDispatcher, private WebViewEngineSink {
 public:
  static constexpr int PAGE_LOAD_ERROR_ID = 3101;
  static constexpr int ENGINE_ERROR_ID = 3102;

  // A new view from the installed host; throws std::logic_error when no
  // host is installed.
  static std::shared_ptr<WebView> create();
  // Whether a host is installed.
  static bool isSupported();

  explicit WebView(WebViewHost& host);
  ~WebView() override;

  // The stage the view is shown over (it is not read through; null hides
  // the view).
  Stage* stage() const { return stage_; }
  void setStage(Stage* stage);
  const Rectangle& viewPort() const { return viewPort_; }
  void setViewPort(const Rectangle& viewPort);

  void loadURL(const std::string& url);
  // The address the view shows; empty until the first "locationChange".
  const std::string& location() const { return location_; }
  bool isHistoryBackEnabled() const { return canGoBack_; }
  // Goes one page back when there is one; otherwise nothing happens.
  void historyBack();

  void dispose();
  bool disposed() const { return !engine_; }
  // The engine is gone (after an "error" with ENGINE_ERROR_ID).
  bool failed() const { return failed_; }

  // Runs a script in the page; only engines set up for tests do.
  void runScriptForTesting(const std::string& script);

 private:
  void engineLocationChanging(const std::string& location) override;
  void engineLocationChanged(const std::string& location, bool canGoBack) override;
  void enginePageComplete(const std::string& location, bool canGoBack) override;
  void engineLoadFailed(const std::string& location, const std::string& text) override;
  void engineFailed(const std::string& text) override;
  void updatePlacement();

  std::unique_ptr<WebViewEngine> engine_;
  Stage* stage_ = nullptr;
  Rectangle viewPort_;
  std::string location_;
  bool canGoBack_ = false;
  bool failed_ = false;
};

}  // namespace vorn::platform
