/*
 * Hands boards already parsed by the caller to whoever receives the event, with the raw data kept
 * in the base for the network id and the error fields.
 */
#pragma once
// The leaderboards of a games service ("qes_games_get_leaderboard_list");
// the list only on success.

#include <optional>
#include <vector>

#include "bridges/qesocial/events/QeSocialEvent.h"
#include "bridges/qesocial/records/QeSLeaderboard.h"

namespace vorn::bridges::qesocial {

class LeaderboardListEvent : public QeSocialEvent {
 public:
  static constexpr const char* TYPE = "qes_games_get_leaderboard_list";
  LeaderboardListEvent(bool success, std::vector<QeSLeaderboard> list, nlohmann::json data)
      : QeSocialEvent(TYPE, success, std::move(data)) {
    // The optional separates two cases: an empty list after a success gives a size of 0, a failure
    // gives no list at all, whatever the caller passed.
    if (success) leaderboards_ = std::move(list);
  }

  const std::optional<std::vector<QeSLeaderboard>>& leaderboards() const { return leaderboards_; }

  VORN_EVENT_CLONE(LeaderboardListEvent)
  std::string toString() const override {
    return describe("LeaderboardListEvent",
                    "leaderboards=" + (leaderboards_ ? std::to_string(leaderboards_->size()) : std::string("null")));
  }

 private:
  std::optional<std::vector<QeSLeaderboard>> leaderboards_;
};

}  // namespace vorn::bridges::qesocial
