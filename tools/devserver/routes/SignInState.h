#pragma once
// What the sign-in routes share: the accounts, the characters, the web
// sign-in page's settings and its sessions (a signed-in browser between the
// form and the result page).

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Accounts.h"
#include "CharacterDatabase.h"

namespace vorn::devserver {

struct SignInState {
  Accounts accounts;
  std::unique_ptr<CharacterDatabase> characters;
  std::string authPage = "/mobile/index.html";
  std::string oauthSuccess = "/oauth/success.html";
  // The login the sign-in page signs in by itself (tests), or empty.
  std::string autoSignIn;

  // A new session for the account's token; the id goes into a cookie.
  std::string openSession(const std::string& token);
  // The token of the session, which ends here (a session serves one result).
  std::optional<std::string> takeSession(const std::string& id);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> sessions_;
};

// The shard and level of the account as answers give them: those of its
// character once it has one.
struct AccountStanding {
  bool created = false;
  std::string shard;
  std::int64_t level = 0;
  std::string nick;
};
AccountStanding standingOf(SignInState& state, const Account& account);

// An answer of JSON with this status.
void answerJson(httplib::Response& res, int status, const std::string& body);

class RequestFaults;
void installGameApi(httplib::Server& server, const std::shared_ptr<SignInState>& state, const RequestFaults& faults);
void installWebSignIn(httplib::Server& server, const std::shared_ptr<SignInState>& state);

}  // namespace vorn::devserver
