/*
 * Turns each shared operation into one native call whose first argument is the network's id. Most
 * go through send, which logs the operation with its arguments and passes them to QeSocial::call;
 * setParams goes around it to keep its settings out of the log. Only isLoggedIn and getAuthInfo
 * use the returned answer; the others drop it.
 */
#include "bridges/qesocial/QeSBaseSocnet.h"

#include "bridges/qesocial/QeSocial.h"
#include "bridges/qesocial/utils/QeSValues.h"
#include "platform/log/DebugConsole.h"
#include "platform/values/Json.h"

namespace vorn::bridges::qesocial {

using nlohmann::json;

namespace {

void debugLine(const std::string& operation, const std::vector<json>& args) {
  std::string line = "[QeSocial] " + operation;
  for (const auto& a : args) line += " " + QeSValues::toText(a);
  platform::DebugConsole::write(line);
}

// The arguments are logged in full, so an operation that carries secrets must not come through
// here.
json send(const char* name, const std::string& operation, const std::vector<json>& args) {
  debugLine(operation, args);
  return QeSocial::call(name, args);
}

// Anything but a list becomes an empty one, so getUsers encodes a list in every case.
json idList(const json& userIds) { return userIds.is_array() ? userIds : json::array(); }

}  // namespace

void QeSBaseSocnet::login(int id) { send("QES_login", "login", {id}); }
void QeSBaseSocnet::logout(int id) { send("QES_logout", "logout", {id}); }

bool QeSBaseSocnet::isLoggedIn(int id) {
  json answer = send("QES_isLoggedIn", "isLoggedIn", {id});
  // Only a JSON true counts: a number, a text or the null that call returns without a context
  // reads as false.
  return answer.is_boolean() && answer.get<bool>();
}

void QeSBaseSocnet::getCurrentUser(int id) { send("QES_getCurrentUser", "getCurrentUser", {id}); }
void QeSBaseSocnet::getFriendsIds(int id) { send("QES_getFriendsIds", "getFriendsIds", {id}); }
void QeSBaseSocnet::getUser(int id, const json& userId) { send("QES_getUser", "getUser", {id, userId}); }

void QeSBaseSocnet::getUsers(int id, const json& userIds) {
  send("QES_getUsers", "getUsers", {id, QeSValues::encode(idList(userIds))});
}

void QeSBaseSocnet::postOnWall(int id, const QeSPost& post) {
  send("QES_postOnWall", "postOnWall", {id, post.toJSON()});
}

void QeSBaseSocnet::postOnWallDialog(int id, const QeSPost& post) {
  send("QES_postOnWallDialog", "postOnWallDialog", {id, post.toJSON()});
}

void QeSBaseSocnet::postOnUserWall(int id, const QeSPost& post, const json& userId) {
  send("QES_postOnUserWall", "postOnUserWall", {id, post.toJSON(), userId});
}

void QeSBaseSocnet::sendInvite(int id, const QeSInvite& invite) {
  send("QES_sendInvite", "sendInvite", {id, invite.toJSON()});
}

QeSAuthInfo QeSBaseSocnet::getAuthInfo(int id) {
  json answer = send("QES_getAuthInfo", "getAuthInfo", {id});
  // A null answer ends here, since there is no text to parse.
  if (!answer.is_string()) return QeSAuthInfo::fromObject(json::object());
  try {
    return QeSAuthInfo::fromJSON(answer.get_ref<const std::string&>());
  } catch (const platform::JsonError& e) {
    platform::DebugConsole::write(std::string("[QeSocial] getAuthInfo: ") + e.what());
    return QeSAuthInfo::fromObject(json::object());
  }
}

void QeSBaseSocnet::setParams(int id, const std::vector<json>& settings) {
  // Braces make a list with the single element id; parentheses would make id null elements. Two
  // settings then give [id, first, second].
  std::vector<json> args{id};
  args.insert(args.end(), settings.begin(), settings.end());
  // The settings hold application keys and secrets: only the id is shown.
  debugLine("setParams", {id});
  QeSocial::call("QES_setParams", args);
}

}  // namespace vorn::bridges::qesocial
