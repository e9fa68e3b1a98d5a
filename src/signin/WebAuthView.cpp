/*
 * Runs the web sign-in in an embedded web view and turns the address of its last page into a JSON
 * result. login() creates the view, attaches the handlers and starts the page; the first
 * completion arms the watching of addresses. Both completeHandler() and locationChangeHandler()
 * pass a matching address to parseAuthParams(), which stores the fields and sends CONNECT. After
 * that connected_ silences both, so the result goes out once. destruct() is final: login() does
 * nothing after it.
 */
#include "signin/WebAuthView.h"

#include <stdexcept>

#include "core/Tracer.h"
#include "platform/app/Application.h"
#include "platform/display/Stage.h"
#include "platform/events/ErrorEvent.h"
#include "platform/loop/Loop.h"
#include "platform/web/LocationChangeEvent.h"

namespace vorn::signin {

using platform::Event;

namespace {

// What an engine's error text may show: any address in it loses its query.
std::string withoutQueries(const std::string& text) {
  // The character that ends the skipping is kept: "at x?a=1 failed" becomes "at x failed".
  std::string out;
  bool skipping = false;
  for (char c : text) {
    if (c == '?') skipping = true;
    if (skipping && (c == ' ' || c == '\n' || c == '\t' || c == '"' || c == '\'')) skipping = false;
    if (!skipping) out += c;
  }
  return out;
}

const nlohmann::json& nullJson() {
  // One lasting null value, so that authParams() can return a reference even when there is no
  // result.
  static const nlohmann::json none;
  return none;
}

}  // namespace

WebAuthView::WebAuthView(platform::Stage* stage, std::shared_ptr<core::PreloadContext> context)
    : _stage(stage), _context(std::move(context)) {
  if (auto page = _context ? _context->authPage() : std::nullopt)
    _authPage = *page + "?time=" + std::to_string(platform::calendarTime());
  else
    core::Tracer::add("WebAuthView: the configuration gives no sign-in page");
  const std::string success = _context ? _context->settings().oauthSuccessUrl : std::string();
  // An empty text is found in every address, so adding it would send each later completed page
  // back to the sign-in page.
  if (!success.empty())
    closePages_.push_back(success);
  else
    core::Tracer::add("WebAuthView: no OAuth success address is configured; its page will not lead back");
  // Listening starts here and not in login(), so Back pressed before there is a web view already
  // sends CANCEL.
  keyListeners_.listen<platform::KeyboardEvent>(platform::Application::instance(), platform::KeyboardEvent::KEY_DOWN,
                                                [this](platform::KeyboardEvent& e) { keyDownHandler(e); }, false,
                                                KEY_PRIORITY);
}

WebAuthView::~WebAuthView() { destruct(); }

const nlohmann::json& WebAuthView::authParams() const { return _authParams ? *_authParams : nullJson(); }

void WebAuthView::login() {
  if (destructed_ || _webView) return;
  if (!platform::WebView::isSupported()) {
    core::Tracer::add("WebAuthView.login: this device has no web view");
    return;
  }
  _webView = platform::WebView::create();
  // The handlers are attached before loadURL(), so no event of the first load is missed.
  viewListeners_.listen(*_webView, Event::COMPLETE, [this](Event&) { completeHandler(); });
  viewListeners_.listen<platform::LocationChangeEvent>(
      *_webView, platform::LocationChangeEvent::LOCATION_CHANGE,
      [this](platform::LocationChangeEvent& e) { locationChangeHandler(e.location); });
  viewListeners_.listen(*_webView, platform::ErrorEvent::ERROR, [this](Event& e) { errorHandler(e); });
  _webView->setStage(_stage);
  const double width = _stage ? _stage->fullScreenWidth() : 0;
  const double height = _stage ? _stage->fullScreenHeight() : 0;
  _webView->setViewPort({0, 0, width, height});
  // With no configured page the view exists but stays unloaded; Back still works through
  // keyDownHandler().
  if (_authPage.empty()) return;
  _webView->loadURL(_authPage);
}

void WebAuthView::completeHandler() {
  if (!_webView || connected_) return;
  const std::string location = _webView->location();
  // The first completion is never compared with closePages_, only with AUTH_MASK.
  if (!armed_) {
    armed_ = true;
    // A sign-in page that leads straight to the result (the player is
    // already known to it) would otherwise leave the result unread.
    if (location.find(AUTH_MASK) != std::string::npos) parseAuthParams(location);
    return;
  }
  for (const auto& page : closePages_) {
    if (location.find(page) == std::string::npos) continue;
    core::Tracer::add("WebAuthView: back to the sign-in page from", withoutQuery(location));
    _webView->loadURL(_authPage);
    return;
  }
}

void WebAuthView::locationChangeHandler(const std::string& location) {
  if (!armed_ || connected_) return;
  core::Tracer::add("CommonApi.onLocationChange", withoutQuery(location));
  if (location.find(AUTH_MASK) != std::string::npos) parseAuthParams(location);
}

void WebAuthView::errorHandler(const Event& event) {
  auto* error = dynamic_cast<const platform::ErrorEvent*>(&event);
  core::Tracer::add("WebAuthView: the web view reports an error",
                    error ? std::to_string(error->errorID) + " " + withoutQueries(error->text) : event.type());
}

void WebAuthView::parseAuthParams(const std::string& location) {
  nlohmann::json fields;
  try {
    // Parsed into a local first: on failure _authParams and connected_ stay as they were, and a
    // later address can still give the result.
    fields = parseResult(location);
  } catch (const std::exception&) {
    // The page stays; the error goes where every uncaught error goes.
    platform::Application::instance().reportUncaughtError(std::current_exception());
    return;
  }
  _authParams = std::make_shared<nlohmann::json>(std::move(fields));
  // Set before the event goes out, so a listener finds the result ready and further page events
  // are ignored.
  connected_ = true;
  // Last: the listener may destruct this view, or drop it.
  dispatchEvent(Event(CONNECT));
}

void WebAuthView::keyDownHandler(platform::KeyboardEvent& event) {
  if (destructed_ || event.keyCode != platform::KeyboardEvent::BACK) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  if (_webView && _webView->isHistoryBackEnabled()) {
    _webView->historyBack();
    return;
  }
  core::Tracer::add("WebAuthView: Back on the first page");
  // Last here too, as the listener may destruct this view.
  dispatchEvent(Event(CANCEL));
}

void WebAuthView::destruct() {
  if (destructed_) return;
  // Set first, so a call that comes back in during the teardown returns at once.
  destructed_ = true;
  keyListeners_.reset();
  viewListeners_.reset();
  // The move leaves _webView null for the other methods while the local pointer keeps the view
  // alive until it is disposed. Its listeners are already gone, so closing it calls no handler
  // here.
  if (auto view = std::move(_webView)) {
    view->setViewPort({});
    view->setStage(nullptr);
    view->dispose();
  }
  // Drops only this view's share; whoever copied authParamsPtr() keeps the result.
  _authParams.reset();
}

std::string WebAuthView::withoutQuery(const std::string& location) { return location.substr(0, location.find('?')); }

nlohmann::json WebAuthView::parseResult(const std::string& location) {
  const auto first = location.find('?');
  if (first == std::string::npos) throw std::invalid_argument("WebAuthView.parseAuthParams: the result address has no query");
  // The query ends at a second "?": "p?a=1?b=2" gives only a.
  const auto second = location.find('?', first + 1);
  const std::string query =
      location.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  nlohmann::json out = nlohmann::json::object();
  std::size_t at = 0;
  // The "<=" allows one pass at the very end, where substr() gives an empty piece. An empty query
  // thus yields an empty object, and "a=1&" yields just a.
  while (at <= query.size()) {
    auto end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string piece = query.substr(at, end - at);
    at = end + 1;
    // "a&&b" and a trailing "&" name no field.
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    if (eq == std::string::npos) {
      out[piece] = nullptr;
      continue;
    }
    // The value is the text between the first and the second "=": "a=b=c" gives "b", and "a="
    // gives an empty text where a bare "a" gives null. A repeated name keeps its last value.
    const auto eq2 = piece.find('=', eq + 1);
    out[piece.substr(0, eq)] = piece.substr(eq + 1, eq2 == std::string::npos ? std::string::npos : eq2 - eq - 1);
  }
  return out;
}

}  // namespace vorn::signin
