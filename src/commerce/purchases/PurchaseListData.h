#pragma once
// The offers of the game's shop in the server's order, with the lottery
// bonus. A price change of any offer bubbles through the list as "change".

#include <memory>
#include <vector>

#include "commerce/purchases/PurchaseItemData.h"
#include "platform/data/DataContainer.h"
#include "platform/data/DataList.h"

namespace vorn::commerce {

class PurchaseListData : public platform::DataContainer {
 public:
  PurchaseListData() { hold(purchases); }
  PurchaseListData(std::vector<std::shared_ptr<PurchaseItemData>> offers, double lottery) : lotteryBonus(lottery) {
    hold(purchases);
    purchases.assign(std::move(offers));
  }

  platform::DataList<PurchaseItemData> purchases;
  double lotteryBonus = 0;

  // Some offer is a limited-time one.
  bool isAction() const;
};

}  // namespace vorn::commerce
