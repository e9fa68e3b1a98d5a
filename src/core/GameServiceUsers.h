#pragma once
// The game service's user slots, as the controller registers the game's
// user with them. The game-service bridge provides the implementation; the
// controller asks for it only while the bridge is up.

#include <string>

#include <nlohmann/json.hpp>

namespace vorn::core {

class GameServiceUsers {
 public:
  virtual ~GameServiceUsers() = default;
  // The current user's record (with "userId"), or null.
  virtual nlohmann::json getCurrentUser() = 0;
  // An array of user records, or null when the service gave none.
  virtual nlohmann::json getAllUsers() = 0;
  virtual bool authorizationUser(const std::string& userId) = 0;
  virtual bool removeUser(const nlohmann::json& userId) = 0;
  virtual void registerNewUser(const std::string& userId, int slot) = 0;
};

}  // namespace vorn::core
