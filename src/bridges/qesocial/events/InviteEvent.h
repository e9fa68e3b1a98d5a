/*
 * Carries either a parsed invitation or the raw data of an answer, depending on the constructor
 * used.
 */
#pragma once
// The answer to an invitation ("qes_invite"); the invitation on success.

#include <optional>

#include "bridges/qesocial/events/QeSocialEvent.h"
#include "bridges/qesocial/records/QeSInvite.h"

namespace vorn::bridges::qesocial {

class InviteEvent : public QeSocialEvent {
 public:
  static constexpr const char* TYPE = "qes_invite";
  explicit InviteEvent(QeSInvite invite) : QeSocialEvent(TYPE, true), invite_(std::move(invite)) {
    // The base gets no data here, so it cannot find the network id itself. The id is read from
    // invite_ because the parameter has been moved from.
    setSocialId(invite_->socialId());
  }
  // invite() stays empty here even when success is true.
  InviteEvent(bool success, nlohmann::json data) : QeSocialEvent(TYPE, success, std::move(data)) {}

  const std::optional<QeSInvite>& invite() const { return invite_; }

  VORN_EVENT_CLONE(InviteEvent)
  std::string toString() const override {
    return describe("InviteEvent", invite_ ? "invite=" + invite_->toString() : "");
  }

 private:
  std::optional<QeSInvite> invite_;
};

}  // namespace vorn::bridges::qesocial
