/*
 * Asks the native half about Google accounts. The login check and the token request drop the
 * return value and are answered by events, while getAccounts reads its answer directly.
 */
#include "bridges/qesocial/QeSGooglePlus.h"

#include "bridges/qesocial/QeSocial.h"
#include "bridges/qesocial/utils/QeSValues.h"
#include "platform/log/DebugConsole.h"

namespace vorn::bridges::qesocial {

void QeSGooglePlus::isLoggedInAsync() {
  platform::DebugConsole::write("[QeSocial] QeSGooglePlus.isLoggedInAsync");
  QeSocial::call("QES_googleIsLoggedIn", {socialId});
}

void QeSGooglePlus::getIdentificationToken(const std::string& account, const std::string& clientId) {
  // Only the account is logged; the client id is left out.
  platform::DebugConsole::write("[QeSocial] QeSGooglePlus.getIdentificationToken " + account);
  QeSocial::call("QES_googlePlusGetIdentificationToken", {account, clientId});
}

std::optional<std::vector<std::string>> QeSGooglePlus::getAccounts() {
  platform::DebugConsole::write("[QeSocial] QeSGooglePlus.getAccounts");
  nlohmann::json answer = QeSocial::call("QES_googleGetAccounts");
  // None and an empty list differ: a null answer, as without a context, gives none, while [] gives
  // an empty vector.
  if (!answer.is_array()) return std::nullopt;
  std::vector<std::string> accounts;
  accounts.reserve(answer.size());
  for (const auto& a : answer) accounts.push_back(QeSValues::toText(a));
  return accounts;
}

}  // namespace vorn::bridges::qesocial
