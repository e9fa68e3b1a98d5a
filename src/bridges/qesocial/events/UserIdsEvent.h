#pragma once
// A list of user ids ("qes_friendsIds", "qes_twitter_followers",
// "qes_twitter_followings"): the data's "userIds" when it is a list.

#include <optional>

#include "bridges/qesocial/events/QeSocialEvent.h"

namespace vorn::bridges::qesocial {

class UserIdsEvent : public QeSocialEvent {
 public:
  UserIdsEvent(std::string type, bool success, nlohmann::json d) : QeSocialEvent(std::move(type), success, std::move(d)) {
    if (data().is_object())
      if (auto it = data().find("userIds"); it != data().end() && it->is_array()) userIds_ = *it;
  }

  const std::optional<nlohmann::json>& userIds() const { return userIds_; }

  VORN_EVENT_CLONE(UserIdsEvent)
  std::string toString() const override {
    return describe("UserIdsEvent", "userIds=" + (userIds_ ? std::to_string(userIds_->size()) : std::string("null")));
  }

 private:
  std::optional<nlohmann::json> userIds_;
};

}  // namespace vorn::bridges::qesocial
