/*
 * Translates Game Center operations into native calls that carry an action word first and no
 * network id. Getting and showing a list share one native function, as do submitting and reading a
 * score, so the action word tells them apart. Return values are dropped; results arrive through
 * QeSocial's events.
 */
#include "bridges/qesocial/QeSGameCenter.h"

#include "bridges/qesocial/QeSocial.h"
#include "platform/log/DebugConsole.h"

namespace vorn::bridges::qesocial {

namespace {

// Both names are plain char pointers, so swapping them compiles but calls a native function by the
// operation's name.
void send(const char* operation, const char* name, const std::vector<nlohmann::json>& args) {
  platform::DebugConsole::write(std::string("[QeSocial] QeSGameCenter.") + operation);
  QeSocial::call(name, args);
}

}  // namespace

void QeSGameCenter::getAchievementList(bool forceLoad) {
  send("getAchievementList", "QES_gcAchievementList", {"get", forceLoad});
}
void QeSGameCenter::showAchievements() { send("showAchievements", "QES_gcAchievementList", {"show"}); }
void QeSGameCenter::setStepsAchievement(const std::string& id, int steps) {
  send("setStepsAchievement", "QES_gcAchievement", {"setSteps", id, steps});
}
void QeSGameCenter::getLeaderboardList(bool forceLoad) {
  send("getLeaderboardList", "QES_gcLeaderboardList", {"get", forceLoad});
}
void QeSGameCenter::showLeaderboards() { send("showLeaderboards", "QES_gcLeaderboardList", {"show"}); }
void QeSGameCenter::submitScore(const std::string& id, int score) {
  send("submitScore", "QES_gcLeaderboard", {"submit", id, score});
}
void QeSGameCenter::getCurrentPlayerScore(const std::string& id, int timeSpan, int collection) {
  send("getCurrentPlayerScore", "QES_gcLeaderboard", {"getScore", id, timeSpan, collection});
}

}  // namespace vorn::bridges::qesocial
