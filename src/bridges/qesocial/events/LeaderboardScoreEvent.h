/*
 * Joins an optional typed score with the raw data, so that an answer without a score can still
 * name its board. The caller passes the event type, since the class serves more than one.
 */
#pragma once
// A score on a leaderboard ("qes_games_submit_score",
// "qes_games_get_score"). The board is the score's when there is one,
// otherwise the data's "leaderboardId".

#include <optional>

#include "bridges/qesocial/events/QeSocialEvent.h"
#include "bridges/qesocial/records/QeSLeaderboardScore.h"
#include "bridges/qesocial/utils/QeSValues.h"

namespace vorn::bridges::qesocial {

class LeaderboardScoreEvent : public QeSocialEvent {
 public:
  LeaderboardScoreEvent(std::string type, bool success, std::optional<QeSLeaderboardScore> score, nlohmann::json d)
      : QeSocialEvent(std::move(type), success, std::move(d)), score_(std::move(score)) {
    // score_ is set in the initializer list, so it can be tested here. The data is read through
    // data() because d was moved into the base. With a score present the data's id is not looked
    // at.
    leaderboardId_ = score_ ? score_->leaderboardId() : QeSValues::readText(data(), "leaderboardId");
  }

  const std::optional<QeSLeaderboardScore>& score() const { return score_; }
  const std::optional<std::string>& leaderboardId() const { return leaderboardId_; }

  VORN_EVENT_CLONE(LeaderboardScoreEvent)
  std::string toString() const override {
    return describe("LeaderboardScoreEvent", "leaderboardId=" + leaderboardId_.value_or("null") +
                                                 (score_ ? " score=" + score_->toString() : ""));
  }

 private:
  std::optional<QeSLeaderboardScore> score_;
  std::optional<std::string> leaderboardId_;
};

}  // namespace vorn::bridges::qesocial
