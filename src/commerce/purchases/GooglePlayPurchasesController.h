#pragma once
// The store side of the game's shop on the Google Play market. Made on the
// stage event bus when the game reports its user, it sets itself up at once:
//
//  1. the game's shop class gets a new GooglePlayPurchasesSerializer as its
//     serializer (through the setter the roof hands in, which finds the
//     class "ru.vorn.group.purchases.DonateController" and throws when the
//     game module defines none: the set-up then fails);
//  2. "purchase" on the bus (its data: the PurchaseItemData to buy) asks the
//     store for a payment of the offer's product, except on an emulator;
//  3. with the game service running on this device, the service's server
//     data (the device's Google accounts give ORVSInitiator::googleId, which
//     the rating report sends) and the payment outcomes are logged.
//
// Payments are only logged: the launcher neither confirms nor closes them.
// What the controller listens to goes away with it.

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "bridges/orvs/signals/ORVSSignal1.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/ListenerGroup.h"
#include "platform/modules/ClassSpace.h"

namespace vorn::commerce {

class GooglePlayPurchasesController {
 public:
  static constexpr const char* PURCHASE = "purchase";

  // Gives the game's shop class its serializer; throws when it cannot.
  using SerializerSetter = std::function<void(std::shared_ptr<platform::Object> serializer)>;

  GooglePlayPurchasesController(platform::EventDispatcher& eventBus, const SerializerSetter& setSerializer);
  ~GooglePlayPurchasesController();
  GooglePlayPurchasesController(const GooglePlayPurchasesController&) = delete;
  GooglePlayPurchasesController& operator=(const GooglePlayPurchasesController&) = delete;

  // What the payment signals carry may hold the store's purchase token and
  // signature; the log shows these members as "<redacted>".
  static nlohmann::json withoutCredentials(const nlohmann::json& value);

 private:
  void purchaseHandler(platform::Event& event);
  void loadServerDataHandler(const nlohmann::json& data);
  void paymentSuccessfulHandler(const nlohmann::json& payment);
  void paymentFailedHandler(const nlohmann::json& payment);

  platform::ListenerGroup _busListeners;
  bridges::orvs::ORVSSignal1::Listener _serverData;
  bridges::orvs::ORVSSignal1::Listener _paymentSuccessful;
  bridges::orvs::ORVSSignal1::Listener _paymentFailed;
};

}  // namespace vorn::commerce
