/*
 * Reads the server's JSON leniently: a badly typed field becomes 0 or an empty text instead of an
 * error, and only entries that are not objects are dropped. deserialize() fetches each field with
 * member(), which gives null for a missing key, and passes the pointer on to cleanNumber() or
 * optionalText(), which accept null. The finished offers go to listOf(), which fills the target or
 * a new list. The "google" product id is not read here, so purchaseId stays unset.
 */
#include "commerce/purchases/PurchasesSerializer.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/Tracer.h"
#include "locale/Locale.h"
#include "platform/values/NumberFormat.h"

namespace vorn::commerce {

namespace {

constexpr double kNaN = PurchaseItemData::NaN;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The sign is taken off by hand because std::from_chars accepts no leading plus. " -12.5 " is
// trimmed, parsed as 12.5 and negated to -12.5, while "12abc" is not a number because parsing
// stops before the end.
double textToNumber(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  if (s.empty()) return 0;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
    // A second sign must be refused here: from_chars takes a minus itself, so "+-5" would
    // otherwise pass as -5.
    if (s.empty() || s.front() == '+' || s.front() == '-') return kNaN;
  }
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Texts like "inf" or "nan" are no amounts, whatever the parser makes of them.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return kNaN;
  return negative ? -v : v;
}

}  // namespace

double PurchasesSerializer::toNumber(const nlohmann::json* v) {
  if (!v) return kNaN;
  if (v->is_number()) return v->get<double>();
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_null()) return 0;
  if (v->is_string()) return textToNumber(v->get_ref<const std::string&>());
  return kNaN;
}

double PurchasesSerializer::cleanNumber(const nlohmann::json* v) {
  const double n = toNumber(v);
  return std::isnan(n) ? 0 : n;
}

// The result points into the offer, so it is valid only while that JSON lives unchanged. A key
// holding null gives a non-null pointer, which toNumber() turns into 0, whereas a missing key
// gives not a number.
const nlohmann::json* PurchasesSerializer::member(const nlohmann::json& offer, const char* key) {
  if (!offer.is_object()) return nullptr;
  auto it = offer.find(key);
  return it == offer.end() ? nullptr : &*it;
}

std::string PurchasesSerializer::text(const nlohmann::json* v) {
  if (!v || v->is_null()) return {};
  if (v->is_string()) return v->get<std::string>();
  // Integers are written out directly, since a detour through double would lose digits of ids
  // above 2^53.
  if (v->is_number_integer()) return v->dump();
  if (v->is_number()) return platform::formatNumber(v->get<double>());
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  return v->dump();
}

std::optional<std::string> PurchasesSerializer::optionalText(const nlohmann::json* v) {
  std::string t = text(v);
  if (t.empty()) return std::nullopt;
  return t;
}

double PurchasesSerializer::lotteryBonus(const nlohmann::json& list) {
  return cleanNumber(list.is_object() ? member(list, LOTTERY_MAX) : nullptr);
}

const nlohmann::json* PurchasesSerializer::offers(const nlohmann::json& list) {
  const nlohmann::json* p = list.is_object() ? member(list, PURCHASES) : nullptr;
  return p && p->is_array() ? p : nullptr;
}

std::shared_ptr<PurchaseListData> PurchasesSerializer::listOf(std::vector<std::shared_ptr<PurchaseItemData>> items,
                                                              double bonus, std::shared_ptr<PurchaseListData> target) {
  if (!target) target = std::make_shared<PurchaseListData>();
  target->purchases.assign(std::move(items));
  target->lotteryBonus = bonus;
  return target;
}

std::shared_ptr<PurchaseListData> PurchasesSerializer::deserialize(const nlohmann::json& serverList,
                                                                   std::shared_ptr<PurchaseListData> target) {
  std::vector<std::shared_ptr<PurchaseItemData>> items;
  if (const nlohmann::json* list = offers(serverList)) {
    for (const auto& o : *list) {
      if (!o.is_object()) {
        core::Tracer::add("PurchasesSerializer.deserialize: an offer that is not an object is left out:", o);
        continue;
      }
      // An offer without an id is kept, with an empty one.
      auto item = std::make_shared<PurchaseItemData>(text(member(o, "id")));
      item->reals = cleanNumber(member(o, "money1"));
      item->bonusReals = cleanNumber(member(o, "money1_add"));
      item->bonus0 = cleanNumber(member(o, "energy"));
      item->bonus1 = cleanNumber(member(o, "raid_quota"));
      item->bonus2 = cleanNumber(member(o, "money8"));
      item->prevRealsBonus = cleanNumber(member(o, "money1_prev"));
      item->timeLeft = cleanNumber(member(o, "time_left"));
      item->giftId = optionalText(member(o, "gift_id"));
      item->price = cleanNumber(member(o, "price"));
      item->priceTemplateName = optionalText(member(o, "price_name"));
      // Without a template there is no text to show the price in.
      if (item->priceTemplateName)
        item->setPriceWithCurrency(locale::Locale::getString(*item->priceTemplateName, item->price));
      // Rounds toward zero: 200000 seconds are 2.31 days and give 2. An offer with 86399 seconds
      // left gives 0 days and still counts as limited-time.
      item->daysLeft = std::trunc(item->timeLeft / SECONDS_PER_DAY);
      items.push_back(std::move(item));
    }
  }
  // Also reached when every entry was skipped; returning before listOf() is what leaves the target
  // untouched.
  if (items.empty()) return nullptr;
  return listOf(std::move(items), lotteryBonus(serverList), std::move(target));
}

}  // namespace vorn::commerce
