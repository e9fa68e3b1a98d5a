#pragma once
// Turns the server's offer list into the shop's offers. The game module
// hands the list to the serializer its DonateController holds:
//
//   {"purchases": [{"id": "7", "money1": 100, "money1_add": 20, "energy": 5,
//                   "raid_quota": 1, "money8": 0, "gift_id": "g1", "price": 75,
//                   "price_name": "price_rub", "money1_prev": 10,
//                   "time_left": 200000, "google": "ru.vorn.reals.100"}, ...],
//    "lottery_max": 5}
//
// This base serializer cleans every number (0 when missing or not numeric)
// and writes the price text from the string table's template under
// "price_name" with the price as its first argument. It gives none for a
// list without offers. The store's serializer (GooglePlayPurchasesSerializer)
// reads the same list by other rules.

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commerce/purchases/PurchaseListData.h"
#include "platform/modules/ClassSpace.h"

namespace vorn::commerce {

class PurchasesSerializer : public platform::Object {
 public:
  static constexpr const char* PURCHASES = "purchases";
  static constexpr const char* LOTTERY_MAX = "lottery_max";
  static constexpr double SECONDS_PER_DAY = 86400;

  PurchasesSerializer() = default;
  ~PurchasesSerializer() override = default;

  // The offers in the server's order with the lottery bonus; none when the
  // list holds no offer. With a target, the target's offers and bonus are
  // replaced and the target is returned (left alone when there is no offer).
  virtual std::shared_ptr<PurchaseListData> deserialize(const nlohmann::json& serverList,
                                                        std::shared_ptr<PurchaseListData> target = nullptr);

  // The runtime's conversion of a value to a number: numbers as they are,
  // true 1, false and null 0, a text by its decimal form (blank text 0),
  // anything else (and a missing value) not a number.
  static double toNumber(const nlohmann::json* value);
  // Not a number becomes 0.
  static double cleanNumber(const nlohmann::json* value);

 protected:
  // The member of an offer object, or null when it has none.
  static const nlohmann::json* member(const nlohmann::json& offer, const char* key);
  // A value as text: texts as they are, numbers in the runtime's form; the
  // empty text for a missing value or null.
  static std::string text(const nlohmann::json* value);
  // The text, or none when it is missing or empty.
  static std::optional<std::string> optionalText(const nlohmann::json* value);
  // lottery_max as a number; 0 when it does not convert.
  static double lotteryBonus(const nlohmann::json& serverList);
  // The array of offers, or null.
  static const nlohmann::json* offers(const nlohmann::json& serverList);
  // target (or a new list) holding the offers and the bonus.
  static std::shared_ptr<PurchaseListData> listOf(std::vector<std::shared_ptr<PurchaseItemData>> items, double bonus,
                                                  std::shared_ptr<PurchaseListData> target);
};

}  // namespace vorn::commerce
