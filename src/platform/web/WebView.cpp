/*
 * Connects a view to the engine that the installed host opens for it. Calls go down to the engine
 * only while it exists and has not failed; its notices come back through the sink methods, which
 * update the view's state and dispatch events.
 */
#include "platform/web/WebView.h"

#include <stdexcept>

#include "platform/events/ErrorEvent.h"
#include "platform/web/LocationChangeEvent.h"

namespace vorn::platform {

namespace {
// Borrowed, not owned: the installed host must outlive its use here, and install(nullptr) removes
// it.
WebViewHost* g_host = nullptr;
}

WebViewHost& WebViewHost::current() {
  if (!g_host) throw std::logic_error("no web view host installed");
  return *g_host;
}
WebViewHost* WebViewHost::currentOrNull() { return g_host; }
void WebViewHost::install(WebViewHost* host) { g_host = host; }

std::shared_ptr<WebView> WebView::create() { return std::make_shared<WebView>(WebViewHost::current()); }
bool WebView::isSupported() { return g_host != nullptr; }

WebView::WebView(WebViewHost& host) { engine_ = host.open(*this); }

WebView::~WebView() = default;

void WebView::setStage(Stage* stage) {
  stage_ = stage;
  updatePlacement();
}

void WebView::setViewPort(const Rectangle& viewPort) {
  viewPort_ = viewPort;
  updatePlacement();
}

void WebView::updatePlacement() {
  // Both setters end up here, so stage and viewport may be set in either order; the view shows
  // once both are there.
  if (engine_ && !failed_) engine_->place(viewPort_, stage_ != nullptr && !viewPort_.isEmpty());
}

void WebView::loadURL(const std::string& url) {
  if (engine_ && !failed_) engine_->load(url);
}

void WebView::historyBack() {
  // canGoBack_ is the engine's latest report, not a history kept here.
  if (engine_ && !failed_ && canGoBack_) engine_->historyBack();
}

void WebView::runScriptForTesting(const std::string& script) {
  if (engine_ && !failed_) engine_->runScript(script);
}

void WebView::dispose() {
  // The engine may be the caller (a listener disposing of the view from a
  // notice): it is built to be destroyed from inside its own notices.
  engine_.reset();
}

void WebView::engineLocationChanging(const std::string& location) {
  // location_ is left alone, so during this event location() still gives the previous address.
  LocationChangeEvent e(LocationChangeEvent::LOCATION_CHANGING, location);
  dispatchEvent(e);
}

void WebView::engineLocationChanged(const std::string& location, bool canGoBack) {
  // State is stored before the dispatch so that listeners read the new values. Nothing touches the
  // view afterwards, as a listener may have dropped the last reference.
  location_ = location;
  canGoBack_ = canGoBack;
  LocationChangeEvent e(LocationChangeEvent::LOCATION_CHANGE, location);
  dispatchEvent(e);
}

void WebView::enginePageComplete(const std::string& location, bool canGoBack) {
  location_ = location;
  canGoBack_ = canGoBack;
  Event e(Event::COMPLETE);
  dispatchEvent(e);
}

void WebView::engineLoadFailed(const std::string& location, const std::string& text) {
  (void)location;
  ErrorEvent e(ErrorEvent::ERROR, text, PAGE_LOAD_ERROR_ID);
  dispatchEvent(e);
}

void WebView::engineFailed(const std::string& text) {
  // Set before the dispatch, so calls a listener makes on the view already do nothing. The engine
  // object stays until dispose, hence disposed() remains false.
  failed_ = true;
  canGoBack_ = false;
  ErrorEvent e(ErrorEvent::ERROR, text, ENGINE_ERROR_ID);
  dispatchEvent(e);
}

}  // namespace vorn::platform
