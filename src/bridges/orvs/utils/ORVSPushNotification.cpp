/*
 * Converts a push notification to and from JSON. Reading is lenient about fields: a missing or
 * unsuitable one takes the value of a freshly built notification, not the one held before. Text
 * that cannot be parsed throws before any field changes.
 */
#include "bridges/orvs/utils/ORVSPushNotification.h"

#include <cmath>

#include "platform/loop/Loop.h"
#include "platform/values/Json.h"

namespace vorn::bridges::orvs {

namespace {

// Without a running loop the date is 0.
double calendarNow() {
  if (auto* loop = platform::Loop::currentOrNull()) return static_cast<double>(loop->calendarTime());
  return 0;
}

std::string textOr(const nlohmann::json& o, const char* key, std::string fallback) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  // A non-string value is kept as its JSON text, so the number 5 becomes "5".
  return it->is_string() ? it->get<std::string>() : platform::toJsonText(*it);
}

double numberOr(const nlohmann::json& o, const char* key, double fallback) {
  auto it = o.find(key);
  // Numbers in quotes do not count and give the fallback.
  if (it == o.end() || !it->is_number()) return fallback;
  return it->get<double>();
}

}  // namespace

ORVSPushNotification::ORVSPushNotification() : date(calendarNow()) {}

nlohmann::json ORVSPushNotification::toJSON() const {
  return {{"title", title}, {"sound", sound}, {"ref", ref}, {"date", date}, {"badgeNumber", badgeNumber},
          {"data", data}};
}

std::string ORVSPushNotification::description() const { return platform::toJsonText(toJSON()); }

void ORVSPushNotification::fromJSON(std::string_view text) {
  nlohmann::json o = platform::parseJson(text, 64);
  if (!o.is_object()) o = nlohmann::json::object();
  ORVSPushNotification fresh;
  title = textOr(o, "title", fresh.title);
  sound = textOr(o, "sound", fresh.sound);
  ref = textOr(o, "ref", fresh.ref);
  double badge = numberOr(o, "badgeNumber", fresh.badgeNumber);
  // Converting a double outside the int range is undefined, so the bound is checked first: 3.7
  // becomes 3, while 2147483648 gives the default.
  badgeNumber = std::isfinite(badge) && std::abs(badge) < 2147483648.0 ? static_cast<int>(badge) : fresh.badgeNumber;
  date = numberOr(o, "date", fresh.date);
  auto d = o.find("data");
  data = d != o.end() && d->is_object() ? *d : nlohmann::json::object();
}

}  // namespace vorn::bridges::orvs
