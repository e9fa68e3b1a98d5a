#pragma once
// A network's access credentials. The two tokens are secrets: they are
// reached only by reveal(), and the record has no log form of its own (its
// debug lines show them masked).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/Secret.h"

namespace vorn::bridges::qesocial {

class QeSAuthInfo {
 public:
  static QeSAuthInfo fromObject(const nlohmann::json& object);
  // Throws platform::JsonError for text that is not JSON.
  static QeSAuthInfo fromJSON(std::string_view text);

  std::int32_t socialId() const { return socialId_; }
  const std::optional<core::Secret>& accessToken() const { return accessToken_; }
  const std::optional<core::Secret>& tokenSecret() const { return tokenSecret_; }
  std::int32_t expirationDate() const { return expirationDate_; }

  // The credentials in clear: for handing them on, never for a log.
  std::string toJSON() const;
  // The masked form for logs.
  std::string safeText() const;

 private:
  std::int32_t socialId_ = 0;
  std::optional<core::Secret> accessToken_;
  std::optional<core::Secret> tokenSecret_;
  std::int32_t expirationDate_ = 0;
};

}  // namespace vorn::bridges::qesocial
