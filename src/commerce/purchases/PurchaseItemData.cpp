#include "commerce/purchases/PurchaseItemData.h"

namespace vorn::commerce {

int PurchaseItemData::bonusType() const {
  // Not a number is no bonus: the comparison is false.
  if (!(bonusReals > 0)) return BONUS_TYPE_NONE;
  return giftId ? BONUS_TYPE_ALL : BONUS_TYPE_MONEY;
}

}  // namespace vorn::commerce
