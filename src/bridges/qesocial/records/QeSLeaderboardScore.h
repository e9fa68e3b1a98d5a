#pragma once
// A player's score on a leaderboard, and the spans and collections a score
// query asks for.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::bridges::qesocial {

class QeSLeaderboardScore {
 public:
  static constexpr int TIME_SPAN_DAILY = 0;
  static constexpr int TIME_SPAN_WEEKLY = 1;
  static constexpr int TIME_SPAN_ALL_TIME = 2;
  static constexpr int COLLECTION_PUBLIC = 0;
  static constexpr int COLLECTION_SOCIAL = 1;

  static QeSLeaderboardScore fromObject(const nlohmann::json& object);
  // Throws platform::JsonError for text that is not JSON.
  static QeSLeaderboardScore fromJSON(std::string_view text);

  const std::optional<std::string>& leaderboardId() const { return leaderboardId_; }
  const std::optional<std::string>& displayRank() const { return displayRank_; }
  const std::optional<std::string>& displayScore() const { return displayScore_; }
  double rank() const { return rank_; }
  double rawScore() const { return rawScore_; }
  const std::optional<std::string>& playerId() const { return playerId_; }

  nlohmann::json toObject() const;
  std::string toJSON() const;
  std::string toString() const;

 private:
  std::optional<std::string> leaderboardId_;
  std::optional<std::string> displayRank_;
  std::optional<std::string> displayScore_;
  double rank_ = 0;
  double rawScore_ = 0;
  std::optional<std::string> playerId_;
};

}  // namespace vorn::bridges::qesocial
