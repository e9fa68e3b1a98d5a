/*
 * Runs a sign-in by one of two ways, a native account or a web view, and reports success of either
 * with CONNECT. login() clears the last attempt and picks the way. Natively, the template
 * operations ask for the accounts, the token and the request, and control passes through show(),
 * sendToServer() and authCompleteHandler(), with the creation form in between for an account
 * without a character. _authParams carries the answer to replaceShard() before CONNECT goes out.
 * Cancelling a native screen leads to the web view; cancelling the web view starts login() again.
 */
#include "signin/BaseAuthView.h"

#include <cmath>
#include <stdexcept>

#include "core/LevelValue.h"
#include "core/StoreKeys.h"
#include "core/TimeLogger.h"
#include "core/Tracer.h"
#include "platform/app/Application.h"
#include "platform/display/Stage.h"
#include "platform/events/ErrorEvent.h"
#include "platform/loop/Loop.h"
#include "platform/store/LocalStore.h"
#include "platform/values/Json.h"
#include "signin/ConnectType.h"
#include "signin/WebAuthView.h"
#include "signin/accaunt/AccauntsWindow.h"
#include "signin/create/CreateController.h"

namespace vorn::signin {

using core::StoreKeys;
using platform::Event;

namespace {

// The sign-in answer and the records of the creation form hold credentials;
// nesting beyond this is no answer of the game's server.
constexpr int kAnswerDepth = 32;

// Thrown by the base versions of the template operations, so one that a subclass leaves out stops
// the flow at its first call.
std::logic_error mustBeOverrided(const std::string& method) {
  return std::logic_error("Method BaseAuthView." + method + " must be overrided");
}

// authParams() returns a reference, so it needs a null value that outlives the call once
// destruct() has dropped the real one.
const nlohmann::json& nullJson() {
  static const nlohmann::json none;
  return none;
}

// Whether the answer says the account has a character: true, a number
// other than 0, or a text other than "", "0" and "false".
bool hasCharacter(const nlohmann::json& answer) {
  if (!answer.is_object() || !answer.contains("created")) return false;
  const auto& v = answer["created"];
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) {
    const double d = v.get<double>();
    // NaN compares unequal to 0, so without its own test it would count as a character.
    return d != 0 && !std::isnan(d);
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    return !s.empty() && s != "0" && s != "false";
  }
  // Null means no character; an array or an object counts as one.
  return !v.is_null();
}

// The shard as a text: the web page gives texts, the server may give a
// number.
std::optional<std::string> shardOf(const nlohmann::json& params) {
  if (!params.is_object() || !params.contains("shard")) return std::nullopt;
  const auto& s = params["shard"];
  if (s.is_string()) return s.get<std::string>();
  // Unsigned comes first because is_number_integer() is true for unsigned values too, and one
  // above the int64 range would come out wrong as signed. A fraction such as 3.5 gives no shard.
  if (s.is_number_unsigned()) return std::to_string(s.get<std::uint64_t>());
  if (s.is_number_integer()) return std::to_string(s.get<std::int64_t>());
  return std::nullopt;
}

// Screens and flows taken down inside one of their own notices are let go
// on a later turn of the loop, once that notice has run its course.
template <class T>
void releaseLater(std::shared_ptr<T> object) {
  if (!object) return;
  // Without a loop nothing is posted, and the reference is dropped when this function returns.
  if (auto* loop = platform::Loop::currentOrNull()) loop->post([keep = std::move(object)]() mutable { keep.reset(); });
}

}  // namespace

BaseAuthView::BaseAuthView(std::shared_ptr<platform::DisplayObjectContainer> mainContainer,
                           std::shared_ptr<core::PreloadContext> context, platform::BundleManager& bundles)
    : _context(std::move(context)),
      _mainContainer(std::move(mainContainer)),
      _so(platform::LocalStore::open(StoreKeys::STORE_NAME)),
      _authParams(std::make_shared<nlohmann::json>(nlohmann::json::object())),
      bundles_(bundles) {
  // Only a weak reference to the stage is kept; screen() falls back to the container's present
  // stage, then to the global one.
  if (_mainContainer)
    if (auto* s = _mainContainer->stage()) _stage = std::static_pointer_cast<platform::Stage>(s->shared_from_this());
}

BaseAuthView::~BaseAuthView() = default;

const nlohmann::json& BaseAuthView::authParams() const { return _authParams ? *_authParams : nullJson(); }

platform::Stage* BaseAuthView::screen() const {
  if (auto s = _stage.lock()) return s.get();
  if (_mainContainer && _mainContainer->stage()) return _mainContainer->stage();
  return platform::Stage::instance();
}

// --- Choosing the way ------------------------------------------------------

void BaseAuthView::login() {
  if (destructed_) return;
  // A new start forgets whatever the last attempt left.
  frameListeners_.reset();
  loaderListeners_.reset();
  // The listeners went first, so closing the old request cannot call back into the new attempt.
  if (_authLoader) _authLoader->close();
  removeAccauntsWindow();
  removeCreate();
  removeWebView();
  _accauntName.clear();
  _authParams = std::make_shared<nlohmann::json>(nlohmann::json::object());

  const nlohmann::json storedWay = _so->get(StoreKeys::CONNECT_TYPE);
  const std::string way = storedWay.is_string() ? storedWay.get<std::string>() : std::string();
  const int level = core::levelFromValue(_so->get(StoreKeys::LEVEL)).value_or(0);
  // A player with progress whose stored way is not this native one goes to the web view: no stored
  // way with level 5 does, while no stored way with level 0 asks for the accounts.
  if (way != _connectType && level != 0)
    showWebView();
  else if (way == ConnectType::WEB)
    showWebView();
  else
    requestAccounts();
}

// --- The native way --------------------------------------------------------

void BaseAuthView::show() {
  if (destructed_) return;
  nlohmann::json list = _accaunts ? nlohmann::json(*_accaunts) : nlohmann::json();
  core::Tracer::add("BaseAuthView.accounts:", list);
  if (!_accaunts || _accaunts->empty()) {
    showWebView();
    return;
  }
  // A remembered account skips the chooser, even when several accounts are there.
  if (auto previous = readPrevAccaunt()) {
    _accauntName = *previous;
    requestIdentificationToken();
    return;
  }
  // One account is used without asking, unless a change of account was requested or
  // _showOneAccaunt is set.
  if (_accaunts->size() > 1 || _so->get(StoreKeys::CHANGE_ACCAUNTS) == true || _showOneAccaunt) {
    hideSplash();
    core::Tracer::add("BaseAuthView.show: the account chooser with " + std::to_string(_accaunts->size()) +
                      (_accaunts->size() == 1 ? " account" : " accounts"));
    _accauntsWindow = AccauntsWindow::create(*_accaunts);
    chooserListeners_.listen(*_accauntsWindow, AccauntsWindow::CONNECT, [this](Event&) {
      if (!_accauntsWindow) return;
      // The name must be read before the window is removed, as removal empties _accauntsWindow.
      _accauntName = _accauntsWindow->currentAccaunt();
      removeAccauntsWindow();
      requestIdentificationToken();
    });
    chooserListeners_.listen(*_accauntsWindow, AccauntsWindow::CANCEL, [this](Event&) { cancelHandler(); });
    _mainContainer->addChild(_accauntsWindow);
    return;
  }
  _accauntName = _accaunts->front();
  requestIdentificationToken();
}

void BaseAuthView::sendToServer() {
  if (destructed_) return;
  core::TimeLogger::start(TIMING);
  platform::URLRequest request = createRequest();
  // An empty address ends the attempt here, with no event and no fallback to the web view.
  if (request.url.empty()) {
    core::Tracer::add("BaseAuthView.sendToServer: no address to sign in at");
    return;
  }
  loaderListeners_.reset();
  if (_authLoader) _authLoader->close();
  // Moving the pointer out leaves _authLoader null. The old loader may be the one whose notice is
  // running, so its release waits for a later turn.
  releaseLater(std::move(_authLoader));
  _authLoader = std::make_shared<platform::URLLoader>();
  _authLoader->dataFormat = platform::URLLoader::DataFormat::Text;
  loaderListeners_.listen(*_authLoader, Event::COMPLETE, [this](Event&) { authCompleteHandler(); });
  loaderListeners_.listen(*_authLoader, platform::ErrorEvent::IO_ERROR, [this](Event& e) { authErrorHandler(e); });
  _authLoader->load(request);
}

void BaseAuthView::authCompleteHandler() {
  core::Tracer::add("BaseAuthView.authCompleteHandler");
  // There is no destructed_ check here: destruct() drops these listeners before it resets
  // _authParams, which the code below dereferences.
  loaderListeners_.reset();
  // The text is copied out before the loader is let go.
  const std::string text = _authLoader ? _authLoader->text() : std::string();
  releaseLater(std::move(_authLoader));
  core::Tracer::add("BaseAuthView.parseAuthData");
  nlohmann::json answer;
  const char* fault = nullptr;
  try {
    answer = platform::parseJson(text, kAnswerDepth);
    if (!answer.is_object()) fault = "BaseAuthView.parseAuthData: the sign-in answer is not an object";
  } catch (const platform::JsonError&) {
    // The parser's message quotes the answer, which may hold credentials.
    fault = "BaseAuthView.parseAuthData: the sign-in answer is not JSON";
  }
  if (fault) {
    // The flow stays where it is; the error goes where every uncaught one goes.
    platform::Application::instance().reportUncaughtError(std::make_exception_ptr(std::runtime_error(fault)));
    return;
  }
  *_authParams = std::move(answer);
  const nlohmann::json& params = *_authParams;
  // Only the exact text "FAIL" ends the application; an answer without "result" goes on to the
  // character check.
  if (params.contains("result") && params["result"] == "FAIL") {
    core::Tracer::add("BaseAuthView. ERROR", params.contains("error") ? params["error"] : nlohmann::json());
    platform::Application::instance().exit();
    return;
  }
  if (hasCharacter(params)) {
    finishNative();
    return;
  }
  hideSplash();
  // The form gets the same shared object, not a copy, so anything written there is what
  // finishNative() and authParams() see.
  _create = std::make_shared<CreateController>(_mainContainer, _authParams, _context, _accauntName, bundles_);
  createListeners_.listen(*_create, CreateController::CONNECT, [this](Event&) { finishNative(); });
  createListeners_.listen(*_create, CreateController::CANCEL, [this](Event&) { cancelHandler(); });
}

void BaseAuthView::authErrorHandler(const Event& event) {
  auto* error = dynamic_cast<const platform::ErrorEvent*>(&event);
  core::Tracer::add("BaseAuthView.authErrorHandler( event)", error ? std::to_string(error->errorID) : event.type());
  loaderListeners_.reset();
  releaseLater(std::move(_authLoader));
}

void BaseAuthView::finishNative() {
  if (destructed_) return;
  core::Tracer::add("GoogleAuthView.create_connectlHandler(event)");
  _so->set(StoreKeys::CONNECT_TYPE, _connectType);
  savePrevAccaunt();
  _so->set(StoreKeys::CHANGE_ACCAUNTS, false);
  // Saves the way and the account before the shard step, which flushes once more for the domain.
  flush("finishNative");
  (*_authParams)["created"] = true;
  replaceShard();
  removeCreate();
  core::TimeLogger::stop(TIMING);
  core::Tracer::add(core::TimeLogger::getOperationLog(TIMING));
  // Sent last, so listeners find the store, the shard and authParams() already up to date.
  dispatchEvent(Event(CONNECT));
}

// --- The web way -----------------------------------------------------------

void BaseAuthView::showWebView() {
  if (destructed_) return;
  removeWebView();
  hideSplash();
  _webView = std::make_shared<WebAuthView>(screen(), _context);
  webListeners_.listen(*_webView, WebAuthView::CONNECT, [this](Event&) { webConnectHandler(); });
  webListeners_.listen(*_webView, WebAuthView::CANCEL, [this](Event&) { webCancelHandler(); });
  _webView->login();
}

void BaseAuthView::webConnectHandler() {
  if (!_webView) return;
  _so->set(StoreKeys::CONNECT_TYPE, ConnectType::WEB);
  // The web way has no native account, so a remembered one is forgotten and cannot be picked up by
  // a later show().
  _so->remove(StoreKeys::PREV_GOOGLE_ACAUNT);
  _so->set(StoreKeys::CHANGE_ACCAUNTS, false);
  // Taken before removeWebView() empties _webView. The empty object stands in for a null pointer,
  // because replaceShard() dereferences _authParams.
  _authParams = _webView->authParamsPtr() ? _webView->authParamsPtr()
                                          : std::make_shared<nlohmann::json>(nlohmann::json::object());
  // Its flush also saves the three store changes made above.
  replaceShard();
  removeWebView();
  dispatchEvent(Event(CONNECT));
}

void BaseAuthView::webCancelHandler() {
  // The view must go before login() makes its fresh choice, which may open a new web view.
  removeWebView();
  login();
}

void BaseAuthView::cancelHandler() {
  if (destructed_) return;
  removeCreate();
  removeAccauntsWindow();
  showWebView();
}

// --- Shared steps ----------------------------------------------------------

void BaseAuthView::replaceShard() {
  if (_context) {
    // _authParams must not be null here. A shard given as the number 3 is passed on as "3", and a
    // missing one as nullopt.
    _context->replaceShard(shardOf(*_authParams));
    // Read only after the shard was handed over; an absent domain is stored as an empty text.
    const std::string domain = _context->domain().value_or("");
    (*_authParams)["domain"] = domain;
    _so->set(StoreKeys::DOMAIN, domain);
  }
  flush("replaceShard");
}

void BaseAuthView::hideSplash() {
  // What the screens leave uncovered is dark, as behind the loading screens.
  if (auto* s = screen()) s->setColor(0x000000);
  if (_mainContainer) _mainContainer->dispatchEvent(Event(HIDE_SPLASH, true));
}

void BaseAuthView::flush(const char* where) {
  try {
    // A failed save is logged and the sign-in goes on.
    _so->flush();
  } catch (const std::exception& e) {
    core::Tracer::add(std::string("BaseAuthView.") + where + ": the store was not saved:", e.what());
  }
}

void BaseAuthView::waitNextFrame(std::function<void()> fn) {
  // One callback can wait at a time: a newer call replaces the older, and after destruct() or
  // without a container fn is dropped.
  frameListeners_.reset();
  if (destructed_ || !_mainContainer) return;
  frameListeners_.listen(*_mainContainer, Event::ENTER_FRAME, [this, fn = std::move(fn)](Event&) {
    // Copied first, because resetting the listeners may destroy the closure that owns fn. The
    // reset comes before the call, so fn may itself wait for another frame.
    auto run = fn;
    frameListeners_.reset();
    if (!destructed_ && run) run();
  });
}

void BaseAuthView::removeAccauntsWindow() {
  chooserListeners_.reset();
  // The member is emptied before the window is taken down, so a nested call finds nothing left to
  // remove. The two functions below work the same way.
  if (auto chooser = std::move(_accauntsWindow)) {
    if (chooser->parent()) chooser->parent()->removeChild(chooser.get());
    chooser->dispose();
    releaseLater(std::move(chooser));
  }
}

void BaseAuthView::removeCreate() {
  createListeners_.reset();
  if (auto create = std::move(_create)) {
    create->dispose();
    releaseLater(std::move(create));
  }
}

void BaseAuthView::removeWebView() {
  webListeners_.reset();
  if (auto web = std::move(_webView)) {
    web->destruct();
    releaseLater(std::move(web));
  }
}

void BaseAuthView::destruct() {
  if (destructed_) return;
  // Set before anything is taken down, so that callbacks reaching login(), showWebView() or
  // finishNative() meanwhile return at once.
  destructed_ = true;
  frameListeners_.reset();
  loaderListeners_.reset();
  if (_authLoader) {
    _authLoader->close();
    releaseLater(std::move(_authLoader));
  }
  removeCreate();
  removeWebView();
  removeAccauntsWindow();
  _authParams.reset();
}

// --- Template operations ---------------------------------------------------

std::optional<std::string> BaseAuthView::readPrevAccaunt() { throw mustBeOverrided("readPrevAccaunt"); }
void BaseAuthView::savePrevAccaunt() { throw mustBeOverrided("savePrevAccaunt"); }
void BaseAuthView::requestAccounts() { throw mustBeOverrided("requestAccounts"); }
void BaseAuthView::requestIdentificationToken() { throw mustBeOverrided("requestIdentificationToken"); }
platform::URLRequest BaseAuthView::createRequest() { throw mustBeOverrided("createRequest"); }

}  // namespace vorn::signin
