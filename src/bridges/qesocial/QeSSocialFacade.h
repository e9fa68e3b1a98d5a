/*
 * Fixes the network id at compile time and forwards each operation to QeSBaseSocnet with it, so
 * callers of a facade never pass an id. The class holds no state. setParams is left to the derived
 * facades because the settings differ in number and meaning from network to network.
 */
#pragma once
// The shared operations of QeSBaseSocnet for one network: every facade
// derives from this with its id and adds the operations of its own.

#include <nlohmann/json.hpp>

#include "bridges/qesocial/QeSBaseSocnet.h"

namespace vorn::bridges::qesocial {

template <int Id>
class QeSSocialFacade {
 public:
  // Derived facades pass this to setParams and to native calls of their own that need the id.
  static constexpr int socialId = Id;

  static void login() { QeSBaseSocnet::login(Id); }
  static void logout() { QeSBaseSocnet::logout(Id); }
  static bool isLoggedIn() { return QeSBaseSocnet::isLoggedIn(Id); }
  static void getCurrentUser() { QeSBaseSocnet::getCurrentUser(Id); }
  static void getFriendsIds() { QeSBaseSocnet::getFriendsIds(Id); }
  static void getUser(const nlohmann::json& userId) { QeSBaseSocnet::getUser(Id, userId); }
  static void getUsers(const nlohmann::json& userIds) { QeSBaseSocnet::getUsers(Id, userIds); }
  static void postOnWall(const QeSPost& post) { QeSBaseSocnet::postOnWall(Id, post); }
  static void postOnWallDialog(const QeSPost& post) { QeSBaseSocnet::postOnWallDialog(Id, post); }
  static void postOnUserWall(const QeSPost& post, const nlohmann::json& userId) {
    QeSBaseSocnet::postOnUserWall(Id, post, userId);
  }
  static void sendInvite(const QeSInvite& invite) { QeSBaseSocnet::sendInvite(Id, invite); }
  static QeSAuthInfo getAuthInfo() { return QeSBaseSocnet::getAuthInfo(Id); }

 protected:
  // Protected, so the template is constructed only as a base; the operations are static and need
  // no object.
  QeSSocialFacade() = default;
};

}  // namespace vorn::bridges::qesocial
