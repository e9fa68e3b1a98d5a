/*
 * Turns the text of the accounts file into a list of accounts and answers lookups over it. Loading
 * hands the whole text to the parser, which stops at the first bad entry, so a caller gets the
 * full set or an exception. Lookups return null or a pointer into the list, which holds only while
 * that object lives and its list is unchanged.
 */
#include "Accounts.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/values/Json.h"

namespace vorn::devserver {

// A length mismatch only seeds diff, so the loop still runs over all of given: "ab" against "abab"
// agrees in each byte compared and fails through the seed alone. The modulo keeps the index inside
// expected, and the early return also keeps it from dividing by zero.
bool sameSecret(const std::string& given, const std::string& expected) {
  if (expected.empty()) return false;
  unsigned char diff = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < given.size(); ++i)
    diff |= static_cast<unsigned char>(given[i] ^ expected[i % expected.size()]);
  return diff == 0;
}

Accounts Accounts::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the accounts file " + path);
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return parse(text.str());
  } catch (const std::exception& e) {
    throw std::runtime_error("the accounts file " + path + ": " + e.what());
  }
}

Accounts Accounts::parse(const std::string& text) {
  auto root = platform::parseJson(text, 8);
  if (!root.is_object() || !root.contains("tokens") || !root["tokens"].is_object())
    throw std::runtime_error("no \"tokens\" object");
  Accounts out;
  for (const auto& item : root["tokens"].items()) {
    // Plain references, not structured bindings: clang before 16 cannot
    // capture those in a lambda, and the fuzz build uses the system clang.
    const std::string& token = item.key();
    const auto& entry = item.value();
    // An account joins the list at the end of its round, so size plus one numbers the entry being
    // read, starting at 1. The message leaves the token out.
    auto bad = [&](const std::string& what) { return std::runtime_error("token entry " + std::to_string(out.size() + 1) + ": " + what); };
    if (token.empty()) throw bad("an empty token");
    if (!entry.is_object()) throw bad("not an object");
    Account a;
    a.token = token;
    // A missing optional field reads as empty, but a present one must be text, so null is refused.
    auto field = [&](const char* name, bool required) {
      if (!entry.contains(name)) {
        if (required) throw bad(std::string("no \"") + name + "\"");
        return std::string();
      }
      if (!entry[name].is_string()) throw bad(std::string("\"") + name + "\" is not a text");
      std::string v = entry[name].get<std::string>();
      if (required && v.empty()) throw bad(std::string("\"") + name + "\" is empty");
      return v;
    };
    a.auser = field("auser", true);
    a.asess = field("asess", true);
    a.shard = field("shard", false);
    a.login = field("login", false);
    a.password = field("password", false);
    a.uid = field("uid", false);
    if (a.login.empty() != a.password.empty()) throw bad("\"login\" and \"password\" go together");
    if (entry.contains("created")) {
      if (!entry["created"].is_boolean()) throw bad("\"created\" is not true or false");
      a.created = entry["created"].get<bool>();
    }
    if (entry.contains("level")) {
      if (!entry["level"].is_number_integer() || entry["level"].get<std::int64_t>() < 0)
        throw bad("\"level\" is not a whole number of 0 or more");
      a.level = entry["level"].get<std::int64_t>();
    }
    // Runs before this account is added, so it is compared with earlier ones only.
    if (!a.login.empty() && out.byLoginName(a.login)) throw bad("the login is used twice");
    // The size before push_back is the index the account gets; an index stays valid when the
    // vector grows.
    out.byToken_[token] = out.accounts_.size();
    out.accounts_.push_back(std::move(a));
  }
  return out;
}

const Account* Accounts::byToken(const std::string& token) const {
  auto it = byToken_.find(token);
  return it == byToken_.end() ? nullptr : &accounts_[it->second];
}

const Account* Accounts::byCredentials(const std::string& auser, const std::string& asess) const {
  for (const auto& a : accounts_)
    if (a.auser == auser && sameSecret(asess, a.asess)) return &a;
  return nullptr;
}

const Account* Accounts::byLoginName(const std::string& login) const {
  // Accounts without a login store an empty one, which must not match an empty request.
  if (login.empty()) return nullptr;
  for (const auto& a : accounts_)
    if (a.login == login) return &a;
  return nullptr;
}

const Account* Accounts::byLogin(const std::string& login, const std::string& password) const {
  const Account* a = byLoginName(login);
  return a && sameSecret(password, a->password) ? a : nullptr;
}

}  // namespace vorn::devserver
