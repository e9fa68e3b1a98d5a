#pragma once
// A local push notification as the service describes it. No call of this
// bridge sends one; the record and its JSON form are part of the service's
// vocabulary for whoever schedules notifications.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::bridges::orvs {

class ORVSPushNotification {
 public:
  // date: the moment of creation, in milliseconds of the calendar clock.
  ORVSPushNotification();

  std::string title;
  std::string sound = "Default";
  std::string ref;
  int badgeNumber = 1;
  double date = 0;
  nlohmann::json data = nlohmann::json::object();

  nlohmann::json toJSON() const;
  // The JSON text of toJSON().
  std::string description() const;
  // Sets all six fields from the keys of a JSON text (a missing key takes
  // the field's default); throws platform::JsonError for text that is not
  // JSON.
  void fromJSON(std::string_view text);
};

}  // namespace vorn::bridges::orvs
