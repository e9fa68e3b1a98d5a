/*
 * Pairs the answer's success flag with a typed list built by the caller, while the raw data goes
 * to the base for its error fields and network id.
 */
#pragma once
// The achievements of a games service ("qes_games_get_achievement_list");
// the list only on success.

#include <optional>
#include <vector>

#include "bridges/qesocial/events/QeSocialEvent.h"
#include "bridges/qesocial/records/QeSAchievement.h"

namespace vorn::bridges::qesocial {

class AchievementListEvent : public QeSocialEvent {
 public:
  static constexpr const char* TYPE = "qes_games_get_achievement_list";
  AchievementListEvent(bool success, std::vector<QeSAchievement> list, nlohmann::json data)
      : QeSocialEvent(TYPE, success, std::move(data)) {
    // On failure the list passed in is dropped and the optional stays empty. A success with no
    // achievements still holds a list, so toString() shows 0 there and null after a failure.
    if (success) achievements_ = std::move(list);
  }

  const std::optional<std::vector<QeSAchievement>>& achievements() const { return achievements_; }

  VORN_EVENT_CLONE(AchievementListEvent)
  std::string toString() const override {
    return describe("AchievementListEvent",
                    "achievements=" + (achievements_ ? std::to_string(achievements_->size()) : std::string("null")));
  }

 private:
  std::optional<std::vector<QeSAchievement>> achievements_;
};

}  // namespace vorn::bridges::qesocial
