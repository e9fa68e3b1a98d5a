/*
 * Turns the server's offer list into purchase items and later fills in the store's prices.
 * deserialize returns its list without waiting; the LoadPurchasesCommand it starts reports to
 * applyStoreProducts, which matches products to offers by store id. Both work on _purchases, so
 * the offers must be in it before the command runs.
 */
#include "commerce/purchases/GooglePlayPurchasesSerializer.h"

#include <cmath>

#include "commerce/purchases/LoadPurchasesCommand.h"
#include "core/Tracer.h"

namespace vorn::commerce {

double GooglePlayPurchasesSerializer::rawNumber(const nlohmann::json* value) {
  return value ? toNumber(value) : 0;
}

std::shared_ptr<PurchaseListData> GooglePlayPurchasesSerializer::deserialize(const nlohmann::json& serverList,
                                                                            std::shared_ptr<PurchaseListData> target) {
  // Offers of an earlier call leave the list here and get no further prices from this serializer.
  _purchases.clear();
  std::vector<std::string> productIds;
  if (const nlohmann::json* list = offers(serverList)) {
    for (const auto& o : *list) {
      if (!o.is_object()) {
        core::Tracer::add("GooglePlayPurchasesSerializer.deserialize: an offer that is not an object is left out:", o);
        continue;
      }
      auto item = std::make_shared<PurchaseItemData>(text(member(o, "id")));
      item->reals = rawNumber(member(o, "money1"));
      item->bonusReals = rawNumber(member(o, "money1_add"));
      item->bonus0 = rawNumber(member(o, "energy"));
      item->bonus1 = rawNumber(member(o, "raid_quota"));
      item->bonus2 = rawNumber(member(o, "money8"));
      item->prevRealsBonus = rawNumber(member(o, "money1_prev"));
      item->timeLeft = rawNumber(member(o, "time_left"));
      item->giftId = optionalText(member(o, "gift_id"));
      item->price = rawNumber(member(o, "price"));
      // Cut toward zero to whole days: two and a half days left give 2, and less than one day
      // gives 0. A timeLeft that is NaN stays NaN.
      item->daysLeft = std::trunc(item->timeLeft / SECONDS_PER_DAY);
      item->purchaseId = optionalText(member(o, "google"));
      if (item->purchaseId) productIds.push_back(*item->purchaseId);
      _purchases.push_back(std::move(item));
    }
  }
  // With no store ids there is nothing to ask, so no command starts and no price text is set.
  if (!productIds.empty()) {
    auto command = std::make_shared<LoadPurchasesCommand>(std::move(productIds));
    // Released with the command once it answered.
    command->onComplete(_weak.bind([](GooglePlayPurchasesSerializer* self, platform::CommandEvent& e) {
      const nlohmann::json* products = e.resultAs<nlohmann::json>();
      // An answer without a usable result is passed on as null, which takes the "no list" path and
      // empties the prices.
      self->applyStoreProducts(products ? *products : nlohmann::json());
    }));
    command->execute();
  }
  return listOf(_purchases, lotteryBonus(serverList), std::move(target));
}

void GooglePlayPurchasesSerializer::applyStoreProducts(const nlohmann::json& products) {
  // Only logs and goes on: the loop below must still run to give each offer the empty price.
  if (!products.is_array())
    core::Tracer::add("GooglePlayPurchasesSerializer: the store product list is no list; no offer has a store price:",
                      products);
  for (const auto& item : _purchases) {
    std::string price;
    if (item->purchaseId && products.is_array()) {
      for (const auto& p : products) {
        if (!p.is_object() || text(member(p, "productId")) != *item->purchaseId) continue;
        price = text(member(p, "price"));
        // The first match wins: if "gold" is listed at "1.99" and again at "2.99", the offer shows
        // "1.99".
        break;
      }
    }
    item->setPriceWithCurrency(price);
  }
}

}  // namespace vorn::commerce
