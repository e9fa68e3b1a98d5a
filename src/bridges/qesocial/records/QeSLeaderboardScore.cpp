/*
 * Reads a leaderboard score from the native side's JSON and writes it back under the same keys.
 * fromJSON decodes the text and passes it to fromObject, which logs the finished record through
 * toString; toJSON encodes what toObject builds. A key must stay the same in fromObject and
 * toObject, or its field is lost on a round trip.
 */
#include "bridges/qesocial/records/QeSLeaderboardScore.h"

#include "bridges/qesocial/utils/QeSValues.h"
#include "platform/log/DebugConsole.h"

namespace vorn::bridges::qesocial {

using V = QeSValues;

QeSLeaderboardScore QeSLeaderboardScore::fromObject(const nlohmann::json& o) {
  QeSLeaderboardScore s;
  s.leaderboardId_ = V::readText(o, "leaderboardId");
  s.displayRank_ = V::readText(o, "displayRank");
  s.displayScore_ = V::readText(o, "displayScore");
  // Read as a double: a missing rank gives 0, the text "12" gives 12 and the text "n/a" gives NaN.
  s.rank_ = V::readNumber(o, "rank");
  s.rawScore_ = V::readNumber(o, "rawScore");
  s.playerId_ = V::readText(o, "playerId");
  platform::DebugConsole::write("[QeSocial] QeSLeaderboardScore.fromObject " + s.toString());
  return s;
}

QeSLeaderboardScore QeSLeaderboardScore::fromJSON(std::string_view text) {
  platform::DebugConsole::write("[QeSocial] QeSLeaderboardScore.fromJSON");
  return fromObject(V::decode(text));
}

nlohmann::json QeSLeaderboardScore::toObject() const {
  // An unset text goes out as null, which the readers treat like a missing key, so it comes back
  // unset.
  return {{"leaderboardId", V::textOrNull(leaderboardId_)},
          {"displayRank", V::textOrNull(displayRank_)},
          {"displayScore", V::textOrNull(displayScore_)},
          {"rank", rank_},
          {"rawScore", rawScore_},
          {"playerId", V::textOrNull(playerId_)}};
}

std::string QeSLeaderboardScore::toJSON() const { return V::encode(toObject()); }

std::string QeSLeaderboardScore::toString() const {
  return QeSLine("QeSLeaderboardScore")
      .add("leaderboardId", leaderboardId_)
      .add("rank", rank_)
      .add("displayRank", displayRank_)
      .add("rawScore", rawScore_)
      .add("displayScore", displayScore_)
      .add("playerId", playerId_)
      .str();
}

}  // namespace vorn::bridges::qesocial
