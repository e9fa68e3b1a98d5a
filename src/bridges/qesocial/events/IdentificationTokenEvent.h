#pragma once
// The Google identification token for an account
// ("qes_google_plus_id_token"): a success when the data's "token" is not
// null. The token is a credential: reveal() it only where it is handed on.

#include <optional>

#include "bridges/qesocial/events/QeSocialEvent.h"
#include "bridges/qesocial/utils/QeSValues.h"
#include "core/Secret.h"

namespace vorn::bridges::qesocial {

class IdentificationTokenEvent : public QeSocialEvent {
 public:
  static constexpr const char* TYPE = "qes_google_plus_id_token";
  explicit IdentificationTokenEvent(const nlohmann::json& d) : QeSocialEvent(TYPE, QeSValues::find(d, "token") != nullptr, d) {
    if (auto t = QeSValues::readText(data(), "token")) token_ = core::Secret(*t);
  }

  const std::optional<core::Secret>& token() const { return token_; }

  VORN_EVENT_CLONE(IdentificationTokenEvent)
  std::string toString() const override {
    return describe("IdentificationTokenEvent", std::string("token=") + (token_ ? core::Secret::MASK : "null"));
  }

 private:
  std::optional<core::Secret> token_;
};

}  // namespace vorn::bridges::qesocial
