/*
 * Sends Google Play Games operations to the native half. Apart from the login check, they fall
 * under four native functions, for the list and the single item of achievements and of
 * leaderboards, with the action word choosing what is done. send logs the operation without its
 * arguments and drops the return value; outcomes come back as status codes that QeSocial turns
 * into events.
 */
#include "bridges/qesocial/QeSGoogleGames.h"

#include "bridges/qesocial/QeSocial.h"
#include "platform/log/DebugConsole.h"

namespace vorn::bridges::qesocial {

namespace {

void send(const char* operation, const char* name, const std::vector<nlohmann::json>& args) {
  platform::DebugConsole::write(std::string("[QeSocial] QeSGoogleGames.") + operation);
  QeSocial::call(name, args);
}

}  // namespace

// QeSGooglePlus calls the same native function, so the network id goes here in place of an action
// word.
void QeSGoogleGames::isLoggedInAsync() { send("isLoggedInAsync", "QES_googleIsLoggedIn", {socialId}); }
void QeSGoogleGames::getAchievementList(bool forceLoad) {
  send("getAchievementList", "QES_ggAchievementList", {"get", forceLoad});
}
void QeSGoogleGames::showAchievements() { send("showAchievements", "QES_ggAchievementList", {"show"}); }
void QeSGoogleGames::unlockAchievement(const std::string& id) {
  send("unlockAchievement", "QES_ggAchievement", {"unlock", id});
}
void QeSGoogleGames::revealAchievement(const std::string& id) {
  send("revealAchievement", "QES_ggAchievement", {"reveal", id});
}
void QeSGoogleGames::incrementAchievement(const std::string& id, int steps) {
  send("incrementAchievement", "QES_ggAchievement", {"increment", id, steps});
}
void QeSGoogleGames::setStepsAchievement(const std::string& id, int steps) {
  send("setStepsAchievement", "QES_ggAchievement", {"setSteps", id, steps});
}
void QeSGoogleGames::getLeaderboardList(bool forceLoad) {
  send("getLeaderboardList", "QES_ggLeaderboardList", {"get", forceLoad});
}
void QeSGoogleGames::showLeaderboards() { send("showLeaderboards", "QES_ggLeaderboardList", {"show"}); }
void QeSGoogleGames::showLeaderboard(const std::string& id) {
  send("showLeaderboard", "QES_ggLeaderboard", {"show", id});
}
// The outcome comes under ggSubmitScoreSuccess or ggSubmitScoreError, not under the word "submit";
// the table in QeSocial.cpp holds those codes.
void QeSGoogleGames::submitScore(const std::string& id, int score) {
  send("submitScore", "QES_ggLeaderboard", {"submit", id, score});
}
void QeSGoogleGames::getCurrentPlayerScore(const std::string& id, int timeSpan, int collection) {
  send("getCurrentPlayerScore", "QES_ggLeaderboard", {"getScore", id, timeSpan, collection});
}

}  // namespace vorn::bridges::qesocial
