#pragma once
// A user of a social network, as the native side describes one. Read-only:
// only the readers set its fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::bridges::qesocial {

class QeSUser {
 public:
  static constexpr const char* DEFAULT_GENDER = "unknown";

  // Reads a decoded object; keys it does not know are ignored, a key that
  // is missing or null leaves its field at the default.
  static QeSUser fromObject(const nlohmann::json& object);
  // Decodes JSON text first; throws platform::JsonError for other text.
  static QeSUser fromJSON(std::string_view text);

  std::int32_t socialId() const { return socialId_; }
  const std::optional<std::string>& userId() const { return userId_; }
  const std::optional<std::string>& nick() const { return nick_; }
  const std::optional<std::string>& fullName() const { return fullName_; }
  const std::optional<std::string>& firstName() const { return firstName_; }
  const std::optional<std::string>& lastName() const { return lastName_; }
  const std::optional<std::string>& middleName() const { return middleName_; }
  const std::optional<std::string>& displayName() const { return displayName_; }
  // "day/month/year", each "0" when the nested object lacks it.
  const std::optional<std::string>& birthDate() const { return birthDate_; }
  const std::optional<std::string>& location() const { return location_; }
  const std::string& gender() const { return gender_; }
  const std::optional<std::string>& avatarUrl() const { return avatarUrl_; }

  nlohmann::json toObject() const;
  std::string toJSON() const;
  std::string toString() const;

 private:
  std::int32_t socialId_ = 0;
  std::optional<std::string> userId_;
  std::optional<std::string> nick_;
  std::optional<std::string> fullName_;
  std::optional<std::string> firstName_;
  std::optional<std::string> lastName_;
  std::optional<std::string> middleName_;
  std::optional<std::string> displayName_;
  std::optional<std::string> birthDate_;
  std::optional<std::string> location_;
  std::string gender_ = DEFAULT_GENDER;
  std::optional<std::string> avatarUrl_;
};

}  // namespace vorn::bridges::qesocial
