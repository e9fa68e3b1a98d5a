#pragma once
// Whether the player is signed in to a Google service
// ("qes_google_is_logged_in"). A plain event of the platform, not one of
// the QeSocialEvent family: it has no success flag or error fields.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "bridges/qesocial/utils/QeSValues.h"
#include "platform/events/Event.h"

namespace vorn::bridges::qesocial {

class IsLoggedInEvent : public platform::Event {
 public:
  static constexpr const char* TYPE = "qes_google_is_logged_in";
  explicit IsLoggedInEvent(const nlohmann::json& data)
      : Event(TYPE), loggedIn_(QeSValues::readBoolean(data, "result")), socialId_(QeSValues::readInt(data, "socialId")) {}

  bool loggedIn() const { return loggedIn_; }
  std::int32_t socialId() const { return socialId_; }

  VORN_EVENT_CLONE(IsLoggedInEvent)
  std::string toString() const override {
    return formatToString("IsLoggedInEvent", "socialId=" + std::to_string(socialId_) +
                                                 " loggedIn=" + (loggedIn_ ? "true" : "false"));
  }

 private:
  bool loggedIn_;
  std::int32_t socialId_;
};

}  // namespace vorn::bridges::qesocial
