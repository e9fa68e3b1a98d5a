/*
 * Builds a user record from the native side's JSON and gives it back as an object, as JSON text or
 * as a log line. fromJSON decodes and calls fromObject, the one place that fills the fields. The
 * birth date changes shape on the way: it may arrive as a nested object but is kept and written as
 * one text.
 */
#include "bridges/qesocial/records/QeSUser.h"

#include "bridges/qesocial/utils/QeSValues.h"
#include "platform/log/DebugConsole.h"

namespace vorn::bridges::qesocial {

using V = QeSValues;

namespace {

// A part that is missing or null becomes "0". Numbers are not padded, so day 7, month 3, year 1990
// end up as "7/3/1990".
std::string datePart(const nlohmann::json& date, const char* key) {
  const nlohmann::json* v = V::find(date, key);
  return v ? V::toText(*v) : "0";
}

}  // namespace

QeSUser QeSUser::fromObject(const nlohmann::json& o) {
  QeSUser u;
  u.socialId_ = V::readInt(o, "socialId");
  u.userId_ = V::readText(o, "userId");
  u.nick_ = V::readText(o, "nick");
  u.fullName_ = V::readText(o, "fullName");
  u.firstName_ = V::readText(o, "firstName");
  u.lastName_ = V::readText(o, "lastName");
  u.middleName_ = V::readText(o, "middleName");
  u.displayName_ = V::readText(o, "displayName");
  // A date that is neither an object nor a text, such as a bare number, leaves the field unset.
  if (const nlohmann::json* date = V::find(o, "birthDate")) {
    if (date->is_object())
      u.birthDate_ = datePart(*date, "day") + "/" + datePart(*date, "month") + "/" + datePart(*date, "year");
    else if (date->is_string())
      // The record's own JSON form carries the date as its text; reading it
      // back keeps it.
      u.birthDate_ = date->get<std::string>();
  }
  u.location_ = V::readText(o, "location");
  // The dereference relies on the fallback: with a text given there, readText cannot return an
  // empty optional. An empty text that was sent is kept and does not turn into the default.
  u.gender_ = *V::readText(o, "gender", std::string(DEFAULT_GENDER));
  u.avatarUrl_ = V::readText(o, "avatarUrl");
  platform::DebugConsole::write("[QeSocial] QeSUser.fromObject " + u.toString());
  return u;
}

QeSUser QeSUser::fromJSON(std::string_view text) {
  platform::DebugConsole::write("[QeSocial] QeSUser.fromJSON");
  return fromObject(V::decode(text));
}

nlohmann::json QeSUser::toObject() const {
  // gender needs no textOrNull because it holds a text from the start. birthDate leaves in its
  // flat form, which fromObject accepts as a string.
  return {{"socialId", socialId_},
          {"userId", V::textOrNull(userId_)},
          {"nick", V::textOrNull(nick_)},
          {"fullName", V::textOrNull(fullName_)},
          {"firstName", V::textOrNull(firstName_)},
          {"lastName", V::textOrNull(lastName_)},
          {"middleName", V::textOrNull(middleName_)},
          {"displayName", V::textOrNull(displayName_)},
          {"birthDate", V::textOrNull(birthDate_)},
          {"location", V::textOrNull(location_)},
          {"gender", gender_},
          {"avatarUrl", V::textOrNull(avatarUrl_)}};
}

std::string QeSUser::toJSON() const {
  platform::DebugConsole::write("[QeSocial] QeSUser.toJSON");
  return V::encode(toObject());
}

std::string QeSUser::toString() const {
  return QeSLine("QeSUser")
      .add("socialId", socialId_)
      .add("userId", userId_)
      .add("nick", nick_)
      .add("fullName", fullName_)
      .add("firstName", firstName_)
      .add("lastName", lastName_)
      .add("middleName", middleName_)
      .add("displayName", displayName_)
      .add("birthDate", birthDate_)
      .add("location", location_)
      .add("gender", std::optional<std::string>(gender_))
      .add("avatarUrl", avatarUrl_)
      .str();
}

}  // namespace vorn::bridges::qesocial
