/*
 * Connects the game's shop to the store for as long as the controller lives. The constructor hands
 * over the serializer, listens for purchases on the bus and, when the service is running,
 * subscribes to three of its signals; the destructor takes those subscriptions back. A purchase
 * event flows through purchaseHandler to ORVSBank, and outcomes return later through the signals.
 * The signal handlers log their data through withoutCredentials, and the server data also sets the
 * shared googleId.
 */
#include "commerce/purchases/GooglePlayPurchasesController.h"

#include <array>
#include <string_view>

#include "bridges/orvs/ORVSBank.h"
#include "bridges/orvs/ORVSInitiator.h"
#include "bridges/orvs/ORVSUsers.h"
#include "bridges/orvs/ORVService.h"
#include "commerce/purchases/GooglePlayPurchasesSerializer.h"
#include "commerce/purchases/PurchaseItemData.h"
#include "core/Tracer.h"
#include "platform/data/DataObjectEvent.h"
#include "platform/native/ExtensionContext.h"
#include "toolkit/GUIConfig.h"

namespace vorn::commerce {

namespace {

using bridges::orvs::ORVService;
using bridges::orvs::ORVSSignal1;

// Members of the store's purchase records that prove a purchase: whoever
// holds them can redeem it.
constexpr std::array<std::string_view, 5> kCredentialKeys = {"purchaseToken", "token", "signature", "receipt",
                                                             "originalJson"};

// Matches the whole key, case included, so "tokenType" is not caught by "token".
bool isCredentialKey(const std::string& key) {
  for (auto k : kCredentialKeys)
    if (key == k) return true;
  return false;
}

}  // namespace

// Copies the value recursively and leaves the input untouched. A credential member is replaced
// whole, whatever its type: {"orderId": "A1", "token": "x"} becomes {"orderId": "A1", "token":
// "<redacted>"}. Lists are walked too, so records inside them are covered. A plain text is
// returned unread, even if it contains JSON.
nlohmann::json GooglePlayPurchasesController::withoutCredentials(const nlohmann::json& value) {
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    // Iterators are needed here because a range-for over a JSON object yields the values without
    // their keys.
    for (auto it = value.begin(); it != value.end(); ++it)
      out[it.key()] = isCredentialKey(it.key()) ? nlohmann::json("<redacted>") : withoutCredentials(it.value());
    return out;
  }
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& v : value) out.push_back(withoutCredentials(v));
    return out;
  }
  return value;
}

GooglePlayPurchasesController::GooglePlayPurchasesController(platform::EventDispatcher& eventBus,
                                                             const SerializerSetter& setSerializer) {
  // Comes first because the setter may throw: at that point nothing has been subscribed, and the
  // destructor does not run for a constructor that throws.
  setSerializer(std::make_shared<GooglePlayPurchasesSerializer>());
  _busListeners.listen(eventBus, PURCHASE, [this](platform::Event& e) { purchaseHandler(e); });
  // The native call log shows the payment records as they arrive.
  for (auto key : kCredentialKeys)
    platform::ExtensionContext::redactKeyInCallLog(ORVService::EXTENSION_ID, std::string(key));
  // Without the service the purchase listener above stays active, but the three signal listeners
  // remain empty, which the destructor checks for.
  if (!bridges::orvs::ORVSInitiator::inited()) return;
  // The listeners are kept in members because removal needs the same objects that were added.
  _serverData = ORVSSignal1::listener([this](const nlohmann::json& v) { loadServerDataHandler(v); });
  _paymentSuccessful = ORVSSignal1::listener([this](const nlohmann::json& v) { paymentSuccessfulHandler(v); });
  _paymentFailed = ORVSSignal1::listener([this](const nlohmann::json& v) { paymentFailedHandler(v); });
  ORVService::loadServerDataDidFinished.add(_serverData);
  ORVService::paymentSuccessful.add(_paymentSuccessful);
  ORVService::paymentFailed.add(_paymentFailed);
}

// The signals belong to ORVService and not to this object, and the callbacks hold a bare this, so
// they must be taken off before the controller is gone.
GooglePlayPurchasesController::~GooglePlayPurchasesController() {
  if (_serverData) ORVService::loadServerDataDidFinished.remove(_serverData);
  if (_paymentSuccessful) ORVService::paymentSuccessful.remove(_paymentSuccessful);
  if (_paymentFailed) ORVService::paymentFailed.remove(_paymentFailed);
}

void GooglePlayPurchasesController::purchaseHandler(platform::Event& event) {
  // The cast gives null for an event of another type, which then ends in the same log line as an
  // event without an offer.
  auto* withData = dynamic_cast<platform::DataObjectEvent*>(&event);
  auto item = withData ? withData->dataAs<PurchaseItemData>() : nullptr;
  if (!item) {
    core::Tracer::add("GooglePlayPurchasesController.purchaseHandler: \"purchase\" without an offer ignored:",
                      event.toString());
    return;
  }
  // An offer without a product id is treated like one whose id is empty; both stop below.
  const std::string productId = item->purchaseId.value_or("");
  core::Tracer::add("GooglePlayPurchasesController.purchaseHandler " + productId);
  // The store cannot sell an offer it has no product for.
  if (productId.empty()) {
    core::Tracer::add("GooglePlayPurchasesController.purchaseHandler: offer " + item->id +
                      " has no store product; no payment started");
    return;
  }
  // Checked after the log line, so a purchase on an emulator still shows in the trace.
  if (toolkit::GUIConfig::isEmulator()) return;
  bridges::orvs::ORVSBank::addPayment(productId);
}

void GooglePlayPurchasesController::loadServerDataHandler(const nlohmann::json& data) {
  core::Tracer::add("loadServerDataDidFinished ", withoutCredentials(data).dump());
  if (data.is_object()) {
    // When "Emails" is missing, empty or not an object, googleId keeps the value it had. The
    // account names are the keys, and nlohmann's default object orders them, so with "a@x" and
    // "b@x" the result is "b@x".
    auto emails = data.find("Emails");
    // Every account in turn: the last one enumerated stays.
    if (emails != data.end() && emails->is_object())
      for (auto it = emails->begin(); it != emails->end(); ++it) bridges::orvs::ORVSInitiator::googleId = it.key();
  }
  core::Tracer::add("ORVSInitiator.googleId", bridges::orvs::ORVSInitiator::googleId);
  core::Tracer::add("Current user", bridges::orvs::ORVSUsers::getCurrentUser());
}

// The payment records are logged as their JSON text: they are all that the
// launcher keeps of a payment.
void GooglePlayPurchasesController::paymentSuccessfulHandler(const nlohmann::json& payment) {
  core::Tracer::add("paymentSuccessful", withoutCredentials(payment).dump());
}

// A failed payment is only recorded: nothing here retries it or tells the shop.
void GooglePlayPurchasesController::paymentFailedHandler(const nlohmann::json& payment) {
  core::Tracer::add("paymentFailed", withoutCredentials(payment).dump());
}

}  // namespace vorn::commerce
