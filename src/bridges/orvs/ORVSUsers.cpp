/*
 * Turns each user operation into one traced native call and reads its answer. Yes-or-no answers go
 * through ORVService::toBoolean(), so a missing service reads as false. Records go through
 * objectFrom(), which gives none instead of throwing on malformed text. No user state is kept
 * here, so each query asks the native half again.
 */
#include "bridges/orvs/ORVSUsers.h"

#include "bridges/orvs/ORVService.h"
#include "core/TraceText.h"
#include "platform/log/DebugConsole.h"
#include "platform/values/Json.h"

namespace vorn::bridges::orvs {

namespace {

constexpr int kMaxNesting = 64;

// The service answers with JSON text; a half that hands over the decoded
// value already is taken at its word.
std::optional<nlohmann::json> objectFrom(const nlohmann::json& answer, const char* what) {
  if (answer.is_null()) return std::nullopt;
  if (!answer.is_string()) return answer;
  const auto& text = answer.get_ref<const std::string&>();
  nlohmann::json value;
  try {
    value = platform::parseJson(text, kMaxNesting);
  } catch (const platform::JsonError&) {
    platform::DebugConsole::write(std::string("ERROR parsing JSON from ") + what + "! [" + text + "]");
    return std::nullopt;
  }
  // The text "null" parses without an error but holds no record, so it counts as no answer.
  if (value.is_null()) return std::nullopt;
  return value;
}

}  // namespace

ResultData ORVSUsers::registerNewUser(const std::string& userId, int slot) {
  ORVService::trace(" ORVSUsers.registerNewUser() ", {userId, slot});
  nlohmann::json answer = ORVService::call("ORVSUser_registerNewUser", {userId, slot});
  // The match is exact: "ok" or a boolean true is an error. So is the null that call() returns
  // without a context.
  if (answer.is_string() && answer.get_ref<const std::string&>() == "OK") return {ResultStatuses::OK, std::nullopt};
  return {ResultStatuses::ERROR, core::traceText(answer)};
}

std::optional<nlohmann::json> ORVSUsers::getCurrentUser() {
  ORVService::trace(" ORVSUsers.getCurrentUser() ");
  return objectFrom(ORVService::call("ORVSUser_getCurrentUser"), "current user");
}

std::optional<nlohmann::json> ORVSUsers::getAllUsers() {
  ORVService::trace(" ORVSUsers.getAllUsers() ");
  return objectFrom(ORVService::call("ORVSUser_getAllUsers"), "users");
}

bool ORVSUsers::removeUser(const nlohmann::json& userId) {
  ORVService::trace(" ORVSUsers.removeUser() ", {userId});
  return ORVService::toBoolean(ORVService::call("ORVSUser_removeUser", {userId}));
}

void ORVSUsers::removeAllUsers() {
  ORVService::trace(" ORVSUsers.removeAllUsers() ");
  ORVService::call("ORVSUser_removeAllUsers");
}

bool ORVSUsers::authorizationUser(const nlohmann::json& userId) {
  ORVService::trace(" ORVSUsers.authorizationUser() ", {userId});
  return ORVService::toBoolean(ORVService::call("ORVSUser_authorizationUser", {userId}));
}

void ORVSUsers::logoutCurrentUser() {
  ORVService::trace(" ORVSUsers.logoutCurrentUser() ");
  ORVService::call("ORVSUser_logoutCurrentUser");
}

bool ORVSUsers::sendUserData(const nlohmann::json& data) {
  ORVService::trace(" ORVSUsers.sendUserData() ", {data});
  // The record crosses as a single string argument holding JSON text, not as a structured value.
  return ORVService::toBoolean(ORVService::call("ORVSUser_sendUserJsonData", {ORVService::toJSONText(data)}));
}

void ORVSUsers::markCheater(int fail, int isTrue, const std::string& comment) {
  ORVService::trace(" ORVSUsers.markCheater() ", {fail, isTrue, comment});
  ORVService::call("ORVSUser_markCheater", {fail, isTrue, comment});
}

}  // namespace vorn::bridges::orvs
