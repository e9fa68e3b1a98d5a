#pragma once
// The accounts the sign-in routes know, from the --accounts file:
//   {"tokens": {"<token>": {"created": false, "auser": "...", "asess": "...",
//                           "shard": "w2", "level": 0,
//                           "login": "...", "password": "...", "uid": "..."}}}
// A token signs its account in through /fcgi/google_jwt_auth.php; login and
// password (both, or neither) sign it in on the web sign-in page. auser and
// asess are required; created (false), shard ("") and level (0) have
// defaults. uid is the player's public id, passed to the game in the sign-in
// answer and the web result (the game shows and reports it, never auser).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vorn::devserver {

struct Account {
  std::string token;
  bool created = false;
  std::string auser;
  std::string asess;
  std::string shard;
  std::int64_t level = 0;
  std::string login;
  std::string password;
  std::string uid;
};

class Accounts {
 public:
  Accounts() = default;
  // Throws std::runtime_error naming the file and what is wrong with it.
  static Accounts load(const std::string& path);
  static Accounts parse(const std::string& text);

  const Account* byToken(const std::string& token) const;
  // Both values must match one account.
  const Account* byCredentials(const std::string& auser, const std::string& asess) const;
  const Account* byLogin(const std::string& login, const std::string& password) const;
  const Account* byLoginName(const std::string& login) const;
  std::size_t size() const { return accounts_.size(); }

 private:
  std::vector<Account> accounts_;
  std::map<std::string, std::size_t> byToken_;
};

// Whether given is expected (never an empty one), compared in a time that
// does not tell where they differ.
bool sameSecret(const std::string& given, const std::string& expected);

}  // namespace vorn::devserver
