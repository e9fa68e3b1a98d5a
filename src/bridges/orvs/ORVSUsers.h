#pragma once
// The service's user slots: the game's users registered on this device,
// numbered from 1, one of them the current (authorised) user. User records
// are JSON objects; the launcher reads only their "userId".

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridges/orvs/utils/ResultData.h"

namespace vorn::bridges::orvs {

class ORVSUsers {
 public:
  ORVSUsers() = delete;

  // "OK" gives status OK; any other answer status ERROR with its text.
  static ResultData registerNewUser(const std::string& userId, int slot);
  // The current user's record; none without an answer or for one that is
  // not JSON (the console says which).
  static std::optional<nlohmann::json> getCurrentUser();
  // The records of every user (an array, as the service keeps them); none
  // as above.
  static std::optional<nlohmann::json> getAllUsers();
  static bool removeUser(const nlohmann::json& userId);
  static void removeAllUsers();
  static bool authorizationUser(const nlohmann::json& userId);
  static void logoutCurrentUser();
  static bool sendUserData(const nlohmann::json& data);
  static void markCheater(int fail, int isTrue, const std::string& comment);
};

}  // namespace vorn::bridges::orvs
