/*
 * Scans the offers for one with time left; an empty list gives false.
 */
#include "commerce/purchases/PurchaseListData.h"

#include <algorithm>

namespace vorn::commerce {

bool PurchaseListData::isAction() const {
  return std::any_of(purchases.begin(), purchases.end(), [](const auto& p) { return p->isAction(); });
}

}  // namespace vorn::commerce
