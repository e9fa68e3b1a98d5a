#pragma once
// The operations every network shares, each taking the network's id; the
// facades offer them without it (QeSSocialFacade). Used inside the bridge. Most are answered later
// by an event of the bridge (QeSocial), named beside each one.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridges/qesocial/records/QeSAuthInfo.h"
#include "bridges/qesocial/records/QeSInvite.h"
#include "bridges/qesocial/records/QeSPost.h"

namespace vorn::bridges::qesocial {

class QeSBaseSocnet {
 public:
  QeSBaseSocnet() = delete;

  static void login(int socialId);             // later: "qes_login"
  static void logout(int socialId);
  static bool isLoggedIn(int socialId);        // at once
  static void getCurrentUser(int socialId);    // later: "qes_currentUser"
  static void getFriendsIds(int socialId);     // later: "qes_friendsIds"
  static void getUser(int socialId, const nlohmann::json& userId);    // later: "qes_user"
  // The ids as a JSON list: numbers stay numbers, texts become strings.
  static void getUsers(int socialId, const nlohmann::json& userIds);  // later: "qes_user_list"
  static void postOnWall(int socialId, const QeSPost& post);          // later: "qes_post"
  static void postOnWallDialog(int socialId, const QeSPost& post);    // later: "qes_post_dialog"
  static void postOnUserWall(int socialId, const QeSPost& post, const nlohmann::json& userId);  // later: "qes_post"
  static void sendInvite(int socialId, const QeSInvite& invite);      // later: "qes_invite"
  // At once: the answer's JSON text read into a record (defaults when the
  // answer is missing or not JSON).
  static QeSAuthInfo getAuthInfo(int socialId);

  // "QES_setParams" with the id followed by the network's own settings.
  static void setParams(int socialId, const std::vector<nlohmann::json>& settings);
};

}  // namespace vorn::bridges::qesocial
