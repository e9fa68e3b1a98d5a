#pragma once
// A wall post. The application fills the open fields before sending it; the
// network's id and the post's id come only from an answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::bridges::qesocial {

class QeSPost {
 public:
  static QeSPost fromObject(const nlohmann::json& object);
  // Throws platform::JsonError for text that is not JSON.
  static QeSPost fromJSON(std::string_view text);

  std::int32_t socialId() const { return socialId_; }
  const std::optional<std::string>& postId() const { return postId_; }

  std::optional<std::string> message;
  std::optional<std::string> name;
  std::optional<std::string> caption;
  std::optional<std::string> description;
  std::optional<std::string> link;
  std::optional<std::string> imageURL;
  // Sent with the post; not part of its log form.
  std::optional<std::string> image;

  nlohmann::json toObject() const;
  std::string toJSON() const;
  std::string toString() const;

 private:
  std::int32_t socialId_ = 0;
  std::optional<std::string> postId_;
};

}  // namespace vorn::bridges::qesocial
