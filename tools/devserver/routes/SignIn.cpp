// The sign-in group: the game's sign-in, nickname check and creation
// requests, and the web sign-in page, over the accounts of --accounts and
// the characters of --characters.
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>

#include "../DevServer.h"
#include "../RequestFaults.h"
#include "SignInState.h"

namespace vorn::devserver {

namespace {

RouteOptionRegistrar accountsOption({"--accounts", "FILE",
                                     "the accounts that may sign in: {\"tokens\": {\"<token>\": {\"created\", \"auser\", "
                                     "\"asess\", \"shard\", \"level\", \"login\", \"password\", \"uid\"}}}"});
RouteOptionRegistrar charactersOption(
    {"--characters", "FILE", "the SQLite database of created characters (default: in memory, gone at exit)"});
RouteOptionRegistrar authPageOption({"--auth-page", "PATH", "the web sign-in page (default /mobile/index.html)"});
RouteOptionRegistrar oauthOption(
    {"--oauth-success", "PATH", "the page a web sign-in passes through (default /oauth/success.html)"});
RouteOptionRegistrar autoOption(
    {"--web-auto-sign-in", "LOGIN", "the sign-in page signs this account in by itself, through its form (tests)"});

// Credentials never reach the request log.
MaskedFieldRegistrar masked({"data", "auser", "asess", "password"});

// Ends the whole process, so callers need no path for going on after it.
[[noreturn]] void refuse(const std::string& text) {
  std::fprintf(stderr, "vornzone-devserver: %s\n", text.c_str());
  std::exit(64);
}

// Builds the state that the game routes and the web sign-in share, and checks the options before
// installing either. The shared pointer lets handlers keep the state after this function returns.
RouteRegistrar reg({"sign-in", 200, [](httplib::Server& server, const DevServerConfig& cfg) {
                      auto state = std::make_shared<SignInState>();
                      try {
                        // Without the option the account list stays empty, so no token or login is
                        // found.
                        if (auto file = cfg.option("--accounts"); !file.empty()) state->accounts = Accounts::load(file);
                        state->characters = std::make_unique<CharacterDatabase>(cfg.option("--characters", ":memory:"));
                      } catch (const std::exception& e) {
                        refuse(e.what());
                      }
                      state->authPage = cfg.option("--auth-page", state->authPage);
                      state->oauthSuccess = cfg.option("--oauth-success", state->oauthSuccess);
                      // Runs after both options are applied, so default paths pass the same check.
                      // "/a.html" is accepted, while "a.html" and "/a.html?x=1" end the start-up.
                      for (const auto* path : {&state->authPage, &state->oauthSuccess})
                        if (path->empty() || path->front() != '/' || path->find_first_of("?#") != std::string::npos)
                          refuse("a page path must start with / and have no query: " + *path);
                      state->autoSignIn = cfg.option("--web-auto-sign-in");
                      // Needs the accounts loaded above, and turns a mistyped login into a
                      // start-up error.
                      if (!state->autoSignIn.empty() && !state->accounts.byLoginName(state->autoSignIn))
                        refuse("--web-auto-sign-in names no login of the accounts file");
                      installGameApi(server, state, RequestFaults::parse(cfg.requestFaults));
                      installWebSignIn(server, state);
                    }});

}  // namespace

// Makes a random id of 16 bytes, written as 32 hex digits, and files the token under it until
// takeSession collects it.
std::string SignInState::openSession(const std::string& token) {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may return fewer bytes than asked for, so the loop continues where the last call
    // stopped.
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) refuse("no random numbers for a session");
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    // High half first: the byte 0xAF becomes "af".
    id += hex[b >> 4];
    id += hex[b & 15];
  }
  // Only the map needs the lock, so the id is made before taking it.
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_[id] = token;
  return id;
}

// An id works once. Finding and erasing happen under one lock, so of two requests with the same id
// only one gets the token.
std::optional<std::string> SignInState::takeSession(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return std::nullopt;
  // Copied before the erase, which destroys the stored string.
  std::string token = it->second;
  sessions_.erase(it);
  return token;
}

// Starts from the accounts file and lets a stored character override it: an account listed with
// created false and level 0 reports true and the character's own level once one exists. An empty
// nick means the database supplied none.
AccountStanding standingOf(SignInState& state, const Account& account) {
  AccountStanding s{account.created, account.shard, account.level, {}};
  if (auto c = state.characters->byAccount(account.auser)) {
    s.created = true;
    s.shard = c->shard;
    s.level = c->level;
    s.nick = c->nick;
  }
  return s;
}

void answerJson(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

}  // namespace vorn::devserver
