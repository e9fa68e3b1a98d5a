// The server's offer list and the store's product list come from outside:
// whatever JSON they hold, the serializers must read it without crashing,
// agree on which offers there are, and fill only prices the store named.
// Input: a JSON text (which may be in the repeat form of FuzzInput.h, for
// depth), the offer list; its member "products" (when there is one) is then
// taken as the store's answer. Both arrive as outside text, so they are read
// the way the launcher reads such text, bounded in depth.
#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzInput.h"
#include "commerce/purchases/GooglePlayPurchasesSerializer.h"
#include "commerce/purchases/PurchasesSerializer.h"
#include "platform/log/DebugConsole.h"
#include "platform/values/Json.h"
#include "toolkit/GUIConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (vorn::platform::DebugConsole::setStderrEnabled(false), true);
  (void)quiet;
  // The emulator's store answers at once, so no query is left waiting.
  vorn::toolkit::GUIConfig::setIsEmulator(true);
  std::string expanded;
  nlohmann::json input;
  try {
    input = vorn::platform::parseJson(vorn::fuzz::expandInput(data, size, expanded, vorn::fuzz::kSmallFileExpanded));
  } catch (const vorn::platform::JsonError&) {
    return 0;
  }

  vorn::commerce::PurchasesSerializer base;
  vorn::commerce::GooglePlayPurchasesSerializer store;
  auto fromBase = base.deserialize(input);
  auto fromStore = store.deserialize(input);
  if (!fromStore) __builtin_trap();
  const std::size_t n = fromBase ? fromBase->purchases.size() : 0;
  if ((fromBase && n == 0) || fromStore->purchases.size() != n) __builtin_trap();
  for (std::size_t i = 0; i < n; ++i)
    if (fromBase->purchases[i]->id != fromStore->purchases[i]->id) __builtin_trap();

  // A price is one the store named, or empty.
  const nlohmann::json products = input.is_object() && input.contains("products") ? input["products"] : nlohmann::json();
  store.applyStoreProducts(products);
  // Prices that are no text are shown in the runtime's number form; only
  // answers with text prices are checked.
  std::set<std::string> named;
  bool textPrices = true;
  if (products.is_array())
    for (const auto& p : products)
      if (p.is_object() && p.contains("price")) {
        if (p["price"].is_string())
          named.insert(p["price"].get<std::string>());
        else
          textPrices = false;
      }
  for (const auto& item : store.currentPurchases()) {
    if (!textPrices) break;
    const auto& price = item->priceWithCurrency();
    if (!price.empty() && !named.count(price)) __builtin_trap();
  }
  return 0;
}
