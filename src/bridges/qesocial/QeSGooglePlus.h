#pragma once
// Google+: the device's Google accounts and their identification tokens,
// the one facade the launcher's own sign-in uses.

#include <optional>
#include <string>
#include <vector>

#include "bridges/qesocial/QeSSocialFacade.h"
#include "bridges/qesocial/QeSocialNetwork.h"

namespace vorn::bridges::qesocial {

class QeSGooglePlus : public QeSSocialFacade<QeSocialNetwork::GOOGLE_PLUS> {
 public:
  static void setParams(const std::string& clientId) { QeSBaseSocnet::setParams(socialId, {clientId}); }
  static void isLoggedInAsync();  // later: "qes_google_is_logged_in"
  // For one account of the device; no network id is sent.
  static void getIdentificationToken(const std::string& account, const std::string& clientId);  // later: "qes_google_plus_id_token"
  // At once: the account names on the device; none when the answer is not
  // a list.
  static std::optional<std::vector<std::string>> getAccounts();
};

}  // namespace vorn::bridges::qesocial
