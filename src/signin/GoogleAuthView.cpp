/*
 * Fills in the account steps of the shared sign-in flow with Google accounts from the social
 * bridge. Once requestAccounts() has the list, show() runs a frame later;
 * requestIdentificationToken() also waits a frame, then listens and asks for the chosen account's
 * token. identificationTokenHandler() either keeps the token and calls sendToServer(), or gives up
 * through cancelHandler(). createRequest() reads _token, so it has to be set before sending.
 */
#include "signin/GoogleAuthView.h"

#include <algorithm>

#include "bridges/qesocial/QeSGooglePlus.h"
#include "bridges/qesocial/QeSocial.h"
#include "bridges/qesocial/events/IdentificationTokenEvent.h"
#include "core/StoreKeys.h"
#include "core/Tracer.h"
#include "platform/store/LocalStore.h"
#include "signin/ConnectType.h"
#include "signin/accaunt/AccauntPictures.h"
#include "signin/accaunt/NativAccauntIcon.h"

namespace vorn::signin {

using bridges::qesocial::IdentificationTokenEvent;
using bridges::qesocial::QeSGooglePlus;
using bridges::qesocial::QeSocial;

const toolkit::PictureFactory& GoogleAuthView::GooglePlusIconBitmap() { return AccauntPictures::GooglePlusIcon; }

GoogleAuthView::GoogleAuthView(std::shared_ptr<platform::DisplayObjectContainer> mainContainer,
                               std::shared_ptr<core::PreloadContext> context, platform::BundleManager& bundles)
    : BaseAuthView(std::move(mainContainer), std::move(context), bundles) {
  _clientId = _context ? _context->googleId() : std::string();
  _connectType = ConnectType::NATIVE_GOOGLE;
  NativAccauntIcon::setIconBitmap(GooglePlusIconBitmap());
}

GoogleAuthView::~GoogleAuthView() = default;

void GoogleAuthView::destruct() {
  // The callback captures this, so it must go before the base class takes the view down.
  tokenListener_.reset();
  _token = core::Secret();
  BaseAuthView::destruct();
}

// Needs _accaunts filled first. A stored "A" with accounts {"B"} gives nullopt, as does a stored
// value that is not text.
std::optional<std::string> GoogleAuthView::readPrevAccaunt() {
  const nlohmann::json stored = _so->get(core::StoreKeys::PREV_GOOGLE_ACAUNT);
  if (!stored.is_string() || !_accaunts) return std::nullopt;
  const std::string name = stored.get<std::string>();
  if (std::find(_accaunts->begin(), _accaunts->end(), name) == _accaunts->end()) return std::nullopt;
  return name;
}

void GoogleAuthView::savePrevAccaunt() { _so->set(core::StoreKeys::PREV_GOOGLE_ACAUNT, _accauntName); }

void GoogleAuthView::requestAccounts() {
  _accaunts = QeSGooglePlus::getAccounts();
  waitNextFrame([this] { show(); });
}

void GoogleAuthView::requestIdentificationToken() {
  waitNextFrame([this] {
    // One request at a time: the first answer ends the wait.
    tokenListener_ = QeSocial::listen<IdentificationTokenEvent>(
        QeSocial::EVENT_GOOGLE_PLUS_ID_TOKEN,
        [this](IdentificationTokenEvent& e) { identificationTokenHandler(e.token()); });
    // Asked only after the listener is in place, so an answer sent during this very call is still
    // heard.
    QeSGooglePlus::getIdentificationToken(_accauntName, _clientId);
  });
}

void GoogleAuthView::identificationTokenHandler(const std::optional<core::Secret>& token) {
  core::Tracer::add("GoogleAuth.identificationTokenHandler");
  // Copied before the listener is dropped, so nothing below relies on the reference outliving the
  // reset.
  const std::optional<core::Secret> received = token;
  tokenListener_.reset();
  if (destructed()) return;
  if (!received || received->empty()) {
    core::Tracer::add("identificationTokenHandler. ERROR token");
    cancelHandler();
    return;
  }
  _token = *received;
  sendToServer();
}

platform::URLRequest GoogleAuthView::createRequest() {
  // Without a context or a domain the caller gets a default-constructed request, and the token is
  // not put into it.
  auto domain = _context ? _context->domain() : std::nullopt;
  if (!domain) {
    core::Tracer::add("GoogleAuth.createRequest: the configuration gives no domain");
    return {};
  }
  const std::string address = *domain + AUTH_PATH;
  // The token travels as a form field, so the logged address does not contain it.
  core::Tracer::add("GoogleAuth.createRequest", address);
  platform::URLRequest request(address, platform::URLRequest::Method::Post);
  request.addField("data", _token.reveal());
  return request;
}

}  // namespace vorn::signin
