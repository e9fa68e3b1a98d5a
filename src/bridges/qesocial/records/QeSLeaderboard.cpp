/*
 * Converts a leaderboard between JSON and its three fields. fromJSON() decodes and hands over to
 * fromObject(), toJSON() encodes what toObject() builds, so a new field has to be added to both
 * object methods and to toString().
 */
#include "bridges/qesocial/records/QeSLeaderboard.h"

#include "bridges/qesocial/utils/QeSValues.h"
#include "platform/log/DebugConsole.h"

namespace vorn::bridges::qesocial {

using V = QeSValues;

QeSLeaderboard QeSLeaderboard::fromObject(const nlohmann::json& o) {
  QeSLeaderboard b;
  b.leaderboardId_ = V::readText(o, "leaderboardId");
  b.name_ = V::readText(o, "name");
  b.isAscending_ = V::readBoolean(o, "isAscending");
  // Needs the fields filled first, since the line prints them.
  platform::DebugConsole::write("[QeSocial] QeSLeaderboard.fromObject " + b.toString());
  return b;
}

QeSLeaderboard QeSLeaderboard::fromJSON(std::string_view text) {
  platform::DebugConsole::write("[QeSocial] QeSLeaderboard.fromJSON");
  return fromObject(V::decode(text));
}

nlohmann::json QeSLeaderboard::toObject() const {
  // Pairs led by a string make nlohmann::json build an object, so their order carries no meaning
  // for fromObject(), which looks fields up by key.
  return {{"leaderboardId", V::textOrNull(leaderboardId_)}, {"name", V::textOrNull(name_)}, {"isAscending", isAscending_}};
}

std::string QeSLeaderboard::toJSON() const { return V::encode(toObject()); }

std::string QeSLeaderboard::toString() const {
  return QeSLine("QeSLeaderboard")
      .add("leaderboardId", leaderboardId_)
      .add("name", name_)
      .add("isAscending", isAscending_)
      .str();
}

}  // namespace vorn::bridges::qesocial
