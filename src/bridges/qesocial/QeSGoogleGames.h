#pragma once
// Google Play Games: achievements and leaderboards. The first argument of
// each native call names the action.

#include <string>

#include "bridges/qesocial/QeSSocialFacade.h"
#include "bridges/qesocial/QeSocialNetwork.h"

namespace vorn::bridges::qesocial {

class QeSGoogleGames : public QeSSocialFacade<QeSocialNetwork::GOOGLE_GAMES> {
 public:
  static void isLoggedInAsync();                              // later: "qes_google_is_logged_in"
  static void getAchievementList(bool forceLoad);             // later: "qes_games_get_achievement_list"
  static void showAchievements();                             // on failure: "qes_games_show_achievements"
  static void unlockAchievement(const std::string& achievementId);   // later: "qes_games_achievement"
  static void revealAchievement(const std::string& achievementId);   // later: "qes_games_achievement"
  static void incrementAchievement(const std::string& achievementId, int steps);  // later: "qes_games_achievement"
  static void setStepsAchievement(const std::string& achievementId, int steps);   // later: "qes_games_achievement"
  static void getLeaderboardList(bool forceLoad);             // later: "qes_games_get_leaderboard_list"
  static void showLeaderboards();                             // on failure: "qes_games_show_leaderboards"
  static void showLeaderboard(const std::string& leaderboardId);  // on failure: "qes_games_show_leaderboard"
  static void submitScore(const std::string& leaderboardId, int score);  // later: "qes_games_submit_score"
  // timeSpan and collection: QeSLeaderboardScore's constants.
  static void getCurrentPlayerScore(const std::string& leaderboardId, int timeSpan, int collection);  // later: "qes_games_get_score"
};

}  // namespace vorn::bridges::qesocial
