#pragma once
// One user of a network ("qes_currentUser", "qes_user"): the user on
// success, the error data otherwise.

#include <optional>

#include "bridges/qesocial/events/QeSocialEvent.h"
#include "bridges/qesocial/records/QeSUser.h"

namespace vorn::bridges::qesocial {

class UserEvent : public QeSocialEvent {
 public:
  // Success: the base has no data and the network is the user's.
  UserEvent(std::string type, QeSUser user) : QeSocialEvent(std::move(type), true), user_(std::move(user)) {
    setSocialId(user_->socialId());
  }
  UserEvent(std::string type, bool success, nlohmann::json data)
      : QeSocialEvent(std::move(type), success, std::move(data)) {}

  const std::optional<QeSUser>& user() const { return user_; }

  VORN_EVENT_CLONE(UserEvent)
  std::string toString() const override { return describe("UserEvent", user_ ? "user=" + user_->toString() : ""); }

 private:
  std::optional<QeSUser> user_;
};

}  // namespace vorn::bridges::qesocial
