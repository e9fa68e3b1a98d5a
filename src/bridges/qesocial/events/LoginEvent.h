/*
 * Fixes the event type and passes the success flag and data on to the base, which reads the
 * network id and error fields from that data.
 */
#pragma once
// The answer to a network's login.

#include "bridges/qesocial/events/QeSocialEvent.h"

namespace vorn::bridges::qesocial {

class LoginEvent : public QeSocialEvent {
 public:
  static constexpr const char* TYPE = "qes_login";
  LoginEvent(bool success, nlohmann::json data) : QeSocialEvent(TYPE, success, std::move(data)) {}
  VORN_EVENT_CLONE(LoginEvent)
  std::string toString() const override { return describe("LoginEvent"); }
};

}  // namespace vorn::bridges::qesocial
