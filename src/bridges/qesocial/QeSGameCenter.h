#pragma once
// Game Center: achievement steps and leaderboards. It offers no unlock,
// reveal, increment or single-leaderboard display, and reports no failure
// to show its lists.

#include <string>

#include "bridges/qesocial/QeSSocialFacade.h"
#include "bridges/qesocial/QeSocialNetwork.h"

namespace vorn::bridges::qesocial {

class QeSGameCenter : public QeSSocialFacade<QeSocialNetwork::GAMECENTER> {
 public:
  static void getAchievementList(bool forceLoad);   // later: "qes_games_get_achievement_list"
  static void showAchievements();
  static void setStepsAchievement(const std::string& achievementId, int steps);  // later: "qes_games_achievement"
  static void getLeaderboardList(bool forceLoad);   // later: "qes_games_get_leaderboard_list"
  static void showLeaderboards();
  static void submitScore(const std::string& leaderboardId, int score);  // later: "qes_games_submit_score"
  static void getCurrentPlayerScore(const std::string& leaderboardId, int timeSpan, int collection);  // later: "qes_games_get_score"
};

}  // namespace vorn::bridges::qesocial
