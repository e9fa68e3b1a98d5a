// POST /fcgi/google_jwt_auth.php (data: a token of the accounts file),
// POST /fcgi/check_nick.php (nick) and POST /fcgi/create.php (the new
// character and the account's auser and asess).
//
// A refused creation answers with an error status and {"result": "FAIL",
// "error"}, so a client sees a failed request rather than an answer without
// a character.
#include <nlohmann/json.hpp>

#include "../DevServer.h"
#include "../RequestFaults.h"
#include "SignInState.h"
#include "platform/values/Utf8.h"

namespace vorn::devserver {

namespace {

using Json = nlohmann::json;

std::string field(const FormFields& fields, const std::string& name) {
  for (const auto& [k, v] : fields)
    if (k == name) return v;
  return {};
}

// Two to twelve characters of valid UTF-8 without control characters; what
// the name is made of beyond that is the client's rule.
bool nickAllowed(const std::string& nick) {
  if (platform::codePointsToUtf8(platform::utf8ToCodePoints(nick)) != nick) return false;
  auto cps = platform::utf8ToCodePoints(nick);
  if (cps.size() < 2 || cps.size() > 12) return false;
  for (char32_t c : cps)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// A small decimal number, or -1.
int number(const std::string& text) {
  if (text.empty() || text.size() > 6) return -1;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

Json failure(const std::string& error) { return {{"result", "FAIL"}, {"error", error}}; }

}  // namespace

void installGameApi(httplib::Server& server, const std::shared_ptr<SignInState>& state, const RequestFaults& faults) {
  // The answer as the route gives it, unless the request's kind has a fault.
  auto reply = [faults](const char* kind, const httplib::Request& req, httplib::Response& res, int status,
                         const std::string& body) {
    if (!faults.apply(kind, req, res, body, "application/json")) answerJson(res, status, body);
  };
  server.Post("/fcgi/google_jwt_auth.php", [state, reply](const httplib::Request& req, httplib::Response& res) {
    std::string token = field(formFields(req), "data");
    if (token.empty()) return reply("signin", req, res, 200, failure("no token").dump());
    const Account* account = state->accounts.byToken(token);
    if (!account) return reply("signin", req, res, 200, failure("unknown token").dump());
    AccountStanding s = standingOf(*state, *account);
    Json answer = {{"result", "OK"},        {"created", s.created}, {"auser", account->auser},
                   {"asess", account->asess}, {"shard", s.shard},    {"level", s.level}};
    if (!s.nick.empty()) answer["anick"] = s.nick;
    if (!account->uid.empty()) answer["uid"] = account->uid;
    reply("signin", req, res, 200, answer.dump());
  });

  server.Post("/fcgi/check_nick.php", [state, reply](const httplib::Request& req, httplib::Response& res) {
    std::string nick = field(formFields(req), "nick");
    int code = !nickAllowed(nick) ? 0 : state->characters->nickTaken(nick) ? 2 : 1;
    reply("nick", req, res, 200, Json{{"code", code}}.dump());
  });

  server.Post("/fcgi/create.php", [state, reply](const httplib::Request& req, httplib::Response& res) {
    FormFields f = formFields(req);
    const Account* account = state->accounts.byCredentials(field(f, "auser"), field(f, "asess"));
    if (!account) return reply("create", req, res, 403, failure("unknown account").dump());
    CharacterDatabase::Character c;
    c.auser = account->auser;
    c.nick = field(f, "nick");
    c.fraction = number(field(f, "fraction_id"));
    c.avatar = number(field(f, "avatar_id"));
    c.sex = field(f, "sex");
    c.server = number(field(f, "srv"));
    c.lang = field(f, "lang");
    if (c.fraction != 1 && c.fraction != 2) return reply("create", req, res, 400, failure("bad fraction_id").dump());
    bool male = c.avatar >= 1 && c.avatar <= 3, female = c.avatar >= 9 && c.avatar <= 11;
    if (!male && !female) return reply("create", req, res, 400, failure("bad avatar_id").dump());
    if (c.sex != (male ? "m" : "f")) return reply("create", req, res, 400, failure("bad sex").dump());
    if (c.server < 1 || c.server > 4) return reply("create", req, res, 400, failure("bad srv").dump());
    if (c.lang.empty() || c.lang.size() > 16) return reply("create", req, res, 400, failure("bad lang").dump());
    if (!nickAllowed(c.nick)) return reply("create", req, res, 400, failure("nickname not allowed").dump());
    c.shard = account->shard.empty() ? "w" + std::to_string(c.server) : account->shard;
    c.level = account->level;
    switch (state->characters->create(c)) {
      case CharacterDatabase::CreateResult::NickTaken:
        return reply("create", req, res, 409, failure("nickname taken").dump());
      case CharacterDatabase::CreateResult::AccountHasCharacter:
        return reply("create", req, res, 409, failure("the account has a character").dump());
      case CharacterDatabase::CreateResult::Created:
        break;
    }
    reply("create", req, res, 200, Json{{"result", "OK"}, {"shard", c.shard}, {"level", c.level}, {"anick", c.nick}}.dump());
  });
}

}  // namespace vorn::devserver
