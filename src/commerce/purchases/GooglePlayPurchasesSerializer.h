#pragma once
// The store's serializer, the one the purchase controller gives the game's
// DonateController. It reads the server's offer list without the base's
// clean-up (a missing value is 0, one that is not numeric stays not a
// number), takes no price template, and takes each offer's store product id
// from "google". It always returns a list (possibly empty) at once; the
// store's prices come later: the store is asked for every product id of the
// list, and its answer fills in the price texts of the offers of the latest
// deserialize() (each offer whose text changes sends one "change").

#include <memory>
#include <vector>

#include "commerce/purchases/PurchasesSerializer.h"
#include "platform/events/WeakFactory.h"

namespace vorn::commerce {

class LoadPurchasesCommand;

class GooglePlayPurchasesSerializer : public PurchasesSerializer {
 public:
  GooglePlayPurchasesSerializer() = default;
  ~GooglePlayPurchasesSerializer() override = default;

  std::shared_ptr<PurchaseListData> deserialize(const nlohmann::json& serverList,
                                                std::shared_ptr<PurchaseListData> target = nullptr) override;

  // The offers of the latest deserialize(), which a store answer fills.
  const std::vector<std::shared_ptr<PurchaseItemData>>& currentPurchases() const { return _purchases; }

  // Every offer of the current list takes the price of the first product
  // with its store id, or the empty text when there is none.
  void applyStoreProducts(const nlohmann::json& products);

 private:
  static double rawNumber(const nlohmann::json* value);

  std::vector<std::shared_ptr<PurchaseItemData>> _purchases;
  // A store answer may come after the game dropped the shop class's serializer.
  platform::WeakFactory<GooglePlayPurchasesSerializer> _weak{this};
};

}  // namespace vorn::commerce
