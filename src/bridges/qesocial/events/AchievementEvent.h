/*
 * Turns the data object of an achievement answer into two text fields, read once at construction,
 * so callers need not search the JSON. The success flag and the error fields stay with the base,
 * which keeps the whole data.
 */
#pragma once
// The answer to an achievement action ("qes_games_achievement"): which
// action ("unlock", "reveal", "increment", "setSteps") on which
// achievement, from the data.

#include <optional>

#include "bridges/qesocial/events/QeSocialEvent.h"
#include "bridges/qesocial/utils/QeSValues.h"

namespace vorn::bridges::qesocial {

class AchievementEvent : public QeSocialEvent {
 public:
  static constexpr const char* TYPE = "qes_games_achievement";
  AchievementEvent(bool success, nlohmann::json d) : QeSocialEvent(TYPE, success, std::move(d)) {
    // Reads data(), not d: d has already been moved into the base by the time the body runs.
    action_ = QeSValues::readText(data(), "action");
    achievementId_ = QeSValues::readText(data(), "achievementId");
  }

  const std::optional<std::string>& action() const { return action_; }
  const std::optional<std::string>& achievementId() const { return achievementId_; }

  VORN_EVENT_CLONE(AchievementEvent)
  std::string toString() const override {
    return describe("AchievementEvent", "action=" + action_.value_or("null") + " achievementId=" +
                                            achievementId_.value_or("null"));
  }

 private:
  std::optional<std::string> action_;
  std::optional<std::string> achievementId_;
};

}  // namespace vorn::bridges::qesocial
