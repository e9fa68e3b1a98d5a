#pragma once
// One offer of the game's shop: an amount of premium currency with its
// bonuses, the server's price and the price as the player sees it. Numbers
// the server did not give are not a number until a serializer fills them.
//
// The price text is the one value that changes after the offer is made (the
// store's answer fills it in), so it is the one that announces itself: a
// new text sends one bubbling "change" through the lists that hold the
// offer; the same text again sends none.

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/data/DataObject.h"

namespace vorn::commerce {

class PurchaseItemData : public platform::DataObject {
 public:
  static constexpr int BONUS_TYPE_NONE = 0;
  static constexpr int BONUS_TYPE_MONEY = 1;
  static constexpr int BONUS_TYPE_ALL = 2;
  static constexpr const char* PRICE_WITH_CURRENCY = "priceWithCurrency";

  static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

  explicit PurchaseItemData(std::string id) : id(std::move(id)) {}

  double reals = NaN;           // premium currency ("money1")
  double bonusReals = NaN;      // bonus premium currency ("money1_add")
  double bonus0 = NaN;          // energy ("energy")
  double bonus1 = NaN;          // raid quota ("raid_quota")
  double bonus2 = NaN;          // second currency ("money8")
  std::string id;               // the server's offer id
  std::optional<std::string> purchaseId;  // the store's product id ("google")
  std::optional<std::string> giftId;      // a gift that comes with the offer ("gift_id")
  double price = NaN;           // the server's price
  std::optional<std::string> priceTemplateName;  // string-table key of the price text ("price_name")
  double prevRealsBonus = NaN;  // the earlier bonus ("money1_prev")
  double daysLeft = NaN;        // whole days of the offer left
  double timeLeft = NaN;        // seconds of the offer left ("time_left")

  // The price as shown to the player; empty until known.
  const std::string& priceWithCurrency() const { return priceWithCurrency_; }
  // True (and one "change") when the text differs from the current one.
  bool setPriceWithCurrency(const std::string& text) { return assign(priceWithCurrency_, text, PRICE_WITH_CURRENCY); }

  // BONUS_TYPE_ALL: a gift and bonus currency; BONUS_TYPE_MONEY: bonus
  // currency alone; BONUS_TYPE_NONE: no bonus currency, gift or not.
  int bonusType() const;
  // A limited-time offer.
  bool isAction() const { return timeLeft > 0; }

 private:
  std::string priceWithCurrency_;
};

}  // namespace vorn::commerce
