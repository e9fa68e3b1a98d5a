#pragma once
// The demo game's shop, behind the "shop" button. The game's server would
// send the offer list; the demo carries its own (serverOffers(), three packs
// of reals) and hands it to the serializer the launcher gave the shop class
// (DonateController). It shows the offers the serializer delivers, one card
// each, and fills in each price as the store's answer arrives: the offers
// announce their price changes, which bubble up to the list this screen
// listens to. A card's buy button ("buy0", "buy1", ...) sends "purchase"
// with its offer on the stage event bus.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commerce/purchases/PurchaseListData.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/events/ListenerGroup.h"

namespace vorn::demogame {

class ShopScreen : public platform::Sprite {
 public:
  using Buy = std::function<void(const std::shared_ptr<commerce::PurchaseItemData>&)>;

  // What the game's server sends for the shop.
  static const nlohmann::json& serverOffers();
  // "buy0", "buy1", ...
  static std::string buyButtonName(std::size_t index);

  ShopScreen(std::shared_ptr<commerce::PurchaseListData> offers, double areaW, double areaH,
             std::function<std::shared_ptr<platform::Bitmap>()> coin, Buy buy, std::function<void()> close);

  const std::shared_ptr<commerce::PurchaseListData>& offers() const { return offers_; }

 private:
  void priceChanged();
  void showPrice(std::size_t index);

  std::shared_ptr<commerce::PurchaseListData> offers_;
  std::vector<std::shared_ptr<platform::TextField>> priceLabels_;
  bool allShownLogged_ = false;
  platform::ListenerGroup listeners_;
};

}  // namespace vorn::demogame
