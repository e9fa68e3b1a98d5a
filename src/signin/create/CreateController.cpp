/*
 * Runs the character creation step: it puts a background, the form and the account bar into the
 * given container and answers the form's events. A nickname check goes to the server and its
 * answer straight back to the event's callback. A create event becomes one request at a time; its
 * answer is merged into the shared _authParams and announced with CONNECT, while a failure leaves
 * the form open for another try. creating_, connected_ and disposed_ decide whether a press or an
 * answer still counts.
 */
#include "signin/create/CreateController.h"

#include <algorithm>
#include <cmath>

#include "commerce/stats/StatAction.h"
#include "commerce/stats/StatManager.h"
#include "core/Tracer.h"
#include "platform/display/BitmapData.h"
#include "platform/log/DebugConsole.h"
#include "signin/accaunt/ScreenArea.h"
#include "toolkit/controls/PreloaderImages.h"

namespace vorn::signin {

using platform::Event;

namespace {

// What the creation answer gives the sign-in result.
constexpr const char* COPIED[] = {"shard", "level", "anick"};

// Gives names without values, so the trace shows what the answer held but not its contents. Keys
// come out sorted: {"shard": 3, "level": 1} gives "level,shard".
std::string fieldNames(const nlohmann::json& answer) {
  if (!answer.is_object()) return "(not an object)";
  std::string names;
  for (const auto& [name, value] : answer.items()) names += (names.empty() ? "" : ",") + name;
  return names.empty() ? "(none)" : names;
}

}  // namespace

// _authParams is shared with the caller, who sees the fields written after creation. A null
// pointer is replaced by an empty object, so later code need not test for it.
CreateController::CreateController(std::shared_ptr<platform::DisplayObjectContainer> mainContainer,
                                   std::shared_ptr<nlohmann::json> authParams,
                                   std::shared_ptr<core::PreloadContext> context, std::string accauntName,
                                   platform::BundleManager& bundles)
    : _mainContainer(std::move(mainContainer)),
      _authParams(authParams ? std::move(authParams) : std::make_shared<nlohmann::json>(nlohmann::json::object())),
      _context(std::move(context)),
      accauntName_(std::move(accauntName)),
      _connect(std::make_unique<HTTPConnect>()) {
  ScreenArea screen = ScreenArea::of(*_mainContainer);

  _background = toolkit::PreloaderImages::P4();
  _background->setSmoothing(true);
  // The bar's height is passed as the top, so the picture covers the area under the bar.
  screen.cover(*_background, AccauntView::HEIGHT);
  _mainContainer->addChild(_background);

  std::string host = _context ? _context->settings().publicWebHost : std::string();
  // An empty host falls back to the game's domain, and to an empty string when there is no domain
  // either.
  if (host.empty() && _context) {
    core::Tracer::add("CreateController: no public web host is configured; the rules link to the game's domain");
    host = _context->domain().value_or("");
  }
  _view = std::make_shared<CreateView>(host, bundles);
  _view->setX(std::round((screen.width - CreateView::WIDTH) / 2));
  // Below the bar, in the middle of what is left when there is room.
  _view->setY(AccauntView::HEIGHT +
              std::max(0.0, std::round((screen.height - AccauntView::HEIGHT - CreateView::HEIGHT) / 2)));
  listeners_.listen<CheckNickEvent>(*_view, CheckNickEvent::CHECK, [this](CheckNickEvent& e) { checkHandler(e); });
  listeners_.listen<CreateEvent>(*_view, CreateEvent::CREATE, [this](CreateEvent& e) { createHandler(e); });
  _mainContainer->addChild(_view);

  _accauntView = std::make_shared<AccauntView>(accauntName_);
  listeners_.listen(*_accauntView, AccauntView::CANCEL, [this](Event&) { dispatchEvent(Event(CANCEL)); });
  // Added last so that the bar and its shadow lie over the form and the background.
  _mainContainer->addChild(_accauntView);
}

CreateController::~CreateController() = default;

void CreateController::checkHandler(CheckNickEvent& event) {
  // The event bubbles; it is answered here and must not travel on to the container's ancestors.
  event.stopPropagation();
  // Callback and name are copied because the answer can arrive after the event is gone. The
  // responder holds these copies and not this controller. Each path that has a callback hands it
  // an answer or null, so the input is not left waiting.
  auto callback = event.callback;
  std::string nick = event.nick;
  if (!callback) return;
  auto domain = _context ? _context->domain() : std::nullopt;
  if (!domain) {
    core::Tracer::add("CreateController: no domain to check the nickname with");
    callback(nick, nullptr);
    return;
  }
  _connect->call(*domain + CHECK_NICK_PATH,
                 Responder{[callback, nick](const nlohmann::json& answer) { callback(nick, answer); },
                           [callback, nick] { callback(nick, nullptr); }},
                 nlohmann::json{{"nick", nick}});
}

void CreateController::createHandler(const CreateEvent& event) {
  if (connected_ || disposed_) return;
  if (creating_) {
    // One character per press: the answer to the first decides.
    platform::DebugConsole::write("CreateController: Play pressed again while the character is being created");
    return;
  }
  // Returning here leaves creating_ false, so Play can be pressed again.
  auto domain = _context ? _context->domain() : std::nullopt;
  if (!domain) {
    core::Tracer::add("CreateController: no domain to create the character at");
    return;
  }
  nlohmann::json data{{"fraction_id", event.fraction}, {"avatar_id", event.avatar}, {"sex", event.sex},
                      {"srv", event.server},           {"nick", event.nick},       {"lang", LANG}};
  // A missing credential is traced and left out of the request, which is still sent.
  for (const char* credential : {"auser", "asess"}) {
    if (_authParams->is_object() && _authParams->contains(credential))
      data[credential] = (*_authParams)[credential];
    else
      core::Tracer::add(std::string("CreateController: the sign-in answer has no ") + credential);
  }
  // Set before the call: if an answer came from within call(), setting it afterwards would leave
  // the flag on and block every later press.
  creating_ = true;
  // Both handlers are bound through weak_ and not a bare this, since the controller may be
  // disposed of before the answer comes.
  _connect->call(*domain + CREATE_PATH,
                 Responder{weak_.bind([](CreateController* self, const nlohmann::json& answer) {
                             self->createAnswered(answer);
                           }),
                           weak_.bind([](CreateController* self) { self->createFailed(); })},
                 data);
}

void CreateController::createAnswered(const nlohmann::json& answer) {
  creating_ = false;
  if (connected_ || disposed_) return;
  core::Tracer::add("CreateController.hanldler_server_create", "fields: " + fieldNames(answer));
  // erase() by key throws on anything but an object, so another kind of value is replaced first.
  if (!_authParams->is_object()) *_authParams = nlohmann::json::object();
  // A field absent from the answer is erased, so an old value from the sign-in cannot pass for the
  // new character's. With {"shard": 3, "level": 1}, shard and level are written and anick is
  // removed.
  for (const char* field : COPIED) {
    if (answer.is_object() && answer.contains(field))
      (*_authParams)[field] = answer[field];
    else
      _authParams->erase(field);
  }
  commerce::StatManager::createEvent(commerce::StatAction::CREATED);
  // Set before the event goes out, so a further press during or after it is ignored.
  connected_ = true;
  // Last: the listener may dispose of this controller, or drop it.
  dispatchEvent(Event(CONNECT));
}

void CreateController::createFailed() {
  // Lets createHandler() accept the next press.
  creating_ = false;
  // The queue has written the failure; the form stays for another press.
  platform::DebugConsole::write("CreateController: the character was not created; Play may be pressed again");
}

void CreateController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // Listeners and weak_ go first, so neither the views nor a late answer calls back into a
  // half-dismantled controller.
  listeners_.reset();
  weak_.invalidate();
  _connect.reset();
  if (_background) {
    // Each part is removed through its own parent, and may already have none if the container was
    // emptied earlier.
    if (_background->parent()) _background->parent()->removeChild(_background.get());
    if (_background->bitmapData()) _background->bitmapData()->dispose();
    _background.reset();
  }
  if (_accauntView) {
    _accauntView->dispose();
    if (_accauntView->parent()) _accauntView->parent()->removeChild(_accauntView.get());
    _accauntView.reset();
  }
  if (_view) {
    _view->dispose();
    if (_view->parent()) _view->parent()->removeChild(_view.get());
    _view.reset();
  }
}

}  // namespace vorn::signin
