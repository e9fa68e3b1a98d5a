/*
 * Delivers users the caller has already parsed, and leaves the raw data with the base for the
 * network id and error fields.
 */
#pragma once
// The users asked for by id ("qes_user_list"); the list only on success.

#include <optional>
#include <vector>

#include "bridges/qesocial/events/QeSocialEvent.h"
#include "bridges/qesocial/records/QeSUser.h"

namespace vorn::bridges::qesocial {

class UserListEvent : public QeSocialEvent {
 public:
  static constexpr const char* TYPE = "qes_user_list";
  UserListEvent(bool success, std::vector<QeSUser> list, nlohmann::json data)
      : QeSocialEvent(TYPE, success, std::move(data)) {
    // A failure leaves userList() empty even if a list was passed; a success with nobody found
    // holds an empty list, logged as users=0 rather than users=null.
    if (success) userList_ = std::move(list);
  }

  const std::optional<std::vector<QeSUser>>& userList() const { return userList_; }

  VORN_EVENT_CLONE(UserListEvent)
  std::string toString() const override {
    return describe("UserListEvent", "users=" + (userList_ ? std::to_string(userList_->size()) : std::string("null")));
  }

 private:
  std::optional<std::vector<QeSUser>> userList_;
};

}  // namespace vorn::bridges::qesocial
