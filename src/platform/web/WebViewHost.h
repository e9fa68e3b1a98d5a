#pragma once
// The backend side of the embedded web view. WebView (the object the
// launcher uses) opens one engine per view through the installed host: a
// browser engine in a helper process on the desktop, a scripted one in tests.
//
// An engine reports to its sink on the loop thread only, never from inside
// one of its own calls, and stops reporting once it is destroyed. The order
// of one navigation is: locationChanging (the address asked for, again for
// every redirect), locationChanged (the address is now the view's), then
// pageComplete or loadFailed. A navigation inside the page (an anchor, the
// history API) reports locationChanged alone. engineFailed means the engine
// itself is gone (it could not start, or it died): nothing follows it.

#include <memory>
#include <string>

#include "platform/display/Rectangle.h"

namespace vorn::platform {

class WebViewEngineSink {
 public:
  virtual ~WebViewEngineSink() = default;
  virtual void engineLocationChanging(const std::string& location) = 0;
  virtual void engineLocationChanged(const std::string& location, bool canGoBack) = 0;
  virtual void enginePageComplete(const std::string& location, bool canGoBack) = 0;
  virtual void engineLoadFailed(const std::string& location, const std::string& text) = 0;
  virtual void engineFailed(const std::string& text) = 0;
};

// One view's engine. Destroying it closes the view.
class WebViewEngine {
 public:
  virtual ~WebViewEngine() = default;
  // Where the view shows, in stage pixels; not shown at all while visible is
  // false (no stage, or an empty rectangle).
  virtual void place(const Rectangle& viewPort, bool visible) = 0;
  virtual void load(const std::string& url) = 0;
  virtual void historyBack() = 0;
  // Runs a script in the page, for tests that drive a page as its user
  // would. Engines that were not set up for it ignore it.
  virtual void runScript(const std::string& script) { (void)script; }
};

class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  // The installed host; throws std::logic_error when there is none.
  static WebViewHost& current();
  static WebViewHost* currentOrNull();
  static void install(WebViewHost* host);

  // The sink outlives the engine (it is the view that owns the engine).
  virtual std::unique_ptr<WebViewEngine> open(WebViewEngineSink& sink) = 0;
};

}  // namespace vorn::platform
