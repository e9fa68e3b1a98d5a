#pragma once
// An invitation. The application fills message, data, the users to invite
// and the frictionless flag; the answer names the users actually invited.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::bridges::qesocial {

class QeSInvite {
 public:
  static QeSInvite fromObject(const nlohmann::json& object);
  // Throws platform::JsonError for text that is not JSON.
  static QeSInvite fromJSON(std::string_view text);

  std::int32_t socialId() const { return socialId_; }
  const std::optional<std::string>& inviteId() const { return inviteId_; }
  // A list of user ids (texts or numbers, as the network gives them).
  const nlohmann::json& invitedUserIds() const { return invitedUserIds_; }

  std::optional<std::string> message;
  std::optional<std::string> data;
  nlohmann::json userIdsToInvite = nlohmann::json::array();
  bool frictionless = false;

  nlohmann::json toObject() const;
  std::string toJSON() const;
  std::string toString() const;

 private:
  std::int32_t socialId_ = 0;
  std::optional<std::string> inviteId_;
  nlohmann::json invitedUserIds_ = nlohmann::json::array();
};

}  // namespace vorn::bridges::qesocial
