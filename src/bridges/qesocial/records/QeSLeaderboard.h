/*
 * Holds one leaderboard's id, name and sort direction, filled by the two static readers and
 * read-only afterwards.
 */
#pragma once
// A leaderboard of a games service.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::bridges::qesocial {

class QeSLeaderboard {
 public:
  static constexpr int STATE_UNLOCKED = 0;
  static constexpr int STATE_REVEALED = 1;
  static constexpr int STATE_HIDDEN = 2;

  // The only place that fills the fields: fromJSON() ends here as well.
  static QeSLeaderboard fromObject(const nlohmann::json& object);
  // Throws platform::JsonError for text that is not JSON.
  static QeSLeaderboard fromJSON(std::string_view text);

  const std::optional<std::string>& leaderboardId() const { return leaderboardId_; }
  const std::optional<std::string>& name() const { return name_; }
  bool isAscending() const { return isAscending_; }

  // Returns a new JSON value that shares nothing with the record; toJSON() is the same content as
  // text.
  nlohmann::json toObject() const;
  std::string toJSON() const;
  std::string toString() const;

 private:
  std::optional<std::string> leaderboardId_;
  std::optional<std::string> name_;
  bool isAscending_ = false;
};

}  // namespace vorn::bridges::qesocial
