/*
 * Converts an invitation between JSON and its fields. The two user id lists stay JSON values, so
 * their elements pass through unconverted, and both are written back as lists whatever was read.
 */
#include "bridges/qesocial/records/QeSInvite.h"

#include "bridges/qesocial/utils/QeSValues.h"
#include "platform/log/DebugConsole.h"

namespace vorn::bridges::qesocial {

using V = QeSValues;

namespace {

// A list field that is not a list reads as an empty one.
nlohmann::json readList(const nlohmann::json& o, const char* key) {
  const nlohmann::json* v = V::find(o, key);
  // The list is copied, so the record does not depend on the lifetime of the parsed object. A lone
  // text such as "42" gives [], not ["42"].
  return v && v->is_array() ? *v : nlohmann::json::array();
}

}  // namespace

QeSInvite QeSInvite::fromObject(const nlohmann::json& o) {
  QeSInvite i;
  i.socialId_ = V::readInt(o, "socialId");
  i.inviteId_ = V::readText(o, "inviteId");
  i.message = V::readText(o, "message");
  i.data = V::readText(o, "data");
  i.invitedUserIds_ = readList(o, "invitedUserIds");
  i.userIdsToInvite = readList(o, "userIdsToInvite");
  i.frictionless = V::readBoolean(o, "frictionless");
  platform::DebugConsole::write("[QeSocial] QeSInvite.fromObject " + i.toString());
  return i;
}

QeSInvite QeSInvite::fromJSON(std::string_view text) {
  // Comes before decoding, so a text that fails to parse still leaves this line in the log.
  platform::DebugConsole::write("[QeSocial] QeSInvite.fromJSON");
  return fromObject(V::decode(text));
}

nlohmann::json QeSInvite::toObject() const {
  // userIdsToInvite is public and may have been set to any JSON value, so a non-list is written as
  // []. invitedUserIds_ is private and starts as a list or comes from readList(), so it needs no
  // such check.
  return {{"socialId", socialId_},
          {"inviteId", V::textOrNull(inviteId_)},
          {"message", V::textOrNull(message)},
          {"data", V::textOrNull(data)},
          {"invitedUserIds", invitedUserIds_},
          {"userIdsToInvite", userIdsToInvite.is_array() ? userIdsToInvite : nlohmann::json::array()},
          {"frictionless", frictionless}};
}

std::string QeSInvite::toJSON() const {
  platform::DebugConsole::write("[QeSocial] QeSInvite.toJSON");
  return V::encode(toObject());
}

std::string QeSInvite::toString() const {
  // The log form leaves out userIdsToInvite and frictionless. The invited ids are encoded to JSON
  // text first, then added with addRaw().
  return QeSLine("QeSInvite")
      .add("socialId", socialId_)
      .add("inviteId", inviteId_)
      .add("message", message)
      .add("data", data)
      .addRaw("invitedUserIds", V::encode(invitedUserIds_))
      .str();
}

}  // namespace vorn::bridges::qesocial
