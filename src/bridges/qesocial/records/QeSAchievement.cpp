/*
 * Converts an achievement between JSON and its typed fields. Text goes through decode() and then
 * fromObject(), and back through toObject() and encode(), so both directions rest on the two
 * object methods. Those must keep the same eight keys, or a field is lost on the round trip.
 */
#include "bridges/qesocial/records/QeSAchievement.h"

#include "bridges/qesocial/utils/QeSValues.h"
#include "platform/log/DebugConsole.h"

namespace vorn::bridges::qesocial {

using V = QeSValues;

QeSAchievement QeSAchievement::fromObject(const nlohmann::json& o) {
  QeSAchievement a;
  a.achievementId_ = V::readText(o, "achievementId");
  a.completionPercent_ = V::readNumber(o, "completionPercent");
  a.currentSteps_ = V::readNumber(o, "currentSteps");
  a.description_ = V::readText(o, "description");
  a.isIncremental_ = V::readBoolean(o, "isIncremental");
  a.name_ = V::readText(o, "name");
  a.state_ = V::readNumber(o, "state");
  a.totalSteps_ = V::readNumber(o, "totalSteps");
  // Logged after the last field is set, as toString() prints the record's own values.
  platform::DebugConsole::write("[QeSocial] QeSAchievement.fromObject " + a.toString());
  return a;
}

QeSAchievement QeSAchievement::fromJSON(std::string_view text) {
  // Written before decoding, so the line appears even when decode() throws.
  platform::DebugConsole::write("[QeSocial] QeSAchievement.fromJSON");
  return fromObject(V::decode(text));
}

nlohmann::json QeSAchievement::toObject() const {
  // Each inner pair starts with a string, so nlohmann::json builds an object here and not an array
  // of arrays.
  return {{"achievementId", V::textOrNull(achievementId_)},
          {"completionPercent", completionPercent_},
          {"currentSteps", currentSteps_},
          {"description", V::textOrNull(description_)},
          {"isIncremental", isIncremental_},
          {"name", V::textOrNull(name_)},
          {"state", state_},
          {"totalSteps", totalSteps_}};
}

std::string QeSAchievement::toJSON() const { return V::encode(toObject()); }

std::string QeSAchievement::toString() const {
  return QeSLine("QeSAchievement")
      .add("achievementId", achievementId_)
      .add("completionPercent", completionPercent_)
      .add("currentSteps", currentSteps_)
      .add("description", description_)
      .add("isIncremental", isIncremental_)
      .add("name", name_)
      .add("state", state_)
      .add("totalSteps", totalSteps_)
      .str();
}

}  // namespace vorn::bridges::qesocial
