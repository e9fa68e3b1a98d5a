// The dev server's sign-in, nickname check and creation requests as the
// launcher sends them (form-encoded POSTs), over an accounts file and the
// SQLite character database; and what its request log keeps of them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/BundleDevServer.h"
#include "support/TestSupport.h"

using vorn::test::BundleDevServer;
using vorn::test::TempDir;
using Json = nlohmann::json;

namespace {

// tok-a to tok-e name no shard, so a character made for them gets one from the srv field. tok-old
// is marked as created in the file itself, without an entry in the character database.
const char* kAccounts = R"({"tokens": {
  "tok-new":  {"auser": "u100", "asess": "s-100", "shard": "w2"},
  "tok-old":  {"created": true, "auser": "u200", "asess": "s-200", "shard": "w3", "level": 7, "uid": "p-200"},
  "tok-a":    {"auser": "ua", "asess": "sa"},
  "tok-b":    {"auser": "ub", "asess": "sb"},
  "tok-c":    {"auser": "uc", "asess": "sc"},
  "tok-d":    {"auser": "ud", "asess": "sd"},
  "tok-e":    {"auser": "ue", "asess": "se"}}})";

// Runs a server over an accounts file and a character database in a temporary folder, with one
// helper for each kind of request. Calling start() again replaces the server but keeps the folder,
// and with it the characters made so far.
class SignInRoutes : public ::testing::Test {
 protected:
  SignInRoutes() {
    // The accounts file and the content folder have to exist before start(), which passes their
    // paths to the server.
    vorn::test::writeFile(dir / "accounts.json", kAccounts);
    std::filesystem::create_directories(dir / "content");
    start();
  }
  void start() {
    // Ends the old server before the new one is built. The assignment below alone would construct
    // the new server first, and both would then run at once over the same database file.
    server.reset();
    server = std::make_unique<BundleDevServer>(
        (dir / "content").string(), std::vector<std::string>{}, dir.str(),
        std::vector<std::string>{"--accounts", (dir / "accounts.json").string(), "--characters",
                                 (dir / "characters.db").string()});
  }

  struct Answer {
    int status = 0;
    Json body;
  };
  // Sends one form-encoded POST through a client of its own. Without an answer the status is 0. A
  // body that is not JSON gives a discarded value instead of an exception.
  Answer post(const std::string& path, const httplib::Params& fields) {
    httplib::Client client(server->origin());
    client.set_read_timeout(5, 0);
    auto res = client.Post(path, fields);
    if (!res) return {};
    return {res->status, Json::parse(res->body, nullptr, false)};
  }
  Answer signIn(const std::string& token) { return post("/fcgi/google_jwt_auth.php", {{"data", token}}); }
  // Returns the code of the answer, or -1 when the request failed or carried none. The tests below
  // expect 1 for a free nickname, 2 for a taken one and 0 for one that cannot be used.
  int check(const std::string& nick) {
    auto a = post("/fcgi/check_nick.php", {{"nick", nick}});
    return a.status == 200 && a.body.contains("code") ? a.body["code"].get<int>() : -1;
  }
  Answer create(const std::string& nick, const std::string& auser, const std::string& asess,
                httplib::Params overrides = {}) {
    httplib::Params f = {{"fraction_id", "2"}, {"avatar_id", "10"}, {"sex", "f"}, {"srv", "4"},
                         {"nick", nick},      {"lang", "ru"},      {"auser", auser}, {"asess", asess}};
    for (auto& [k, v] : overrides) {
      // Params is a multimap: without the erase, emplace would send the default and the override
      // side by side.
      f.erase(k);
      if (v != "<none>") f.emplace(k, v);
    }
    return post("/fcgi/create.php", f);
  }

  // Declared before server so that it is destroyed after it, and the folder outlives the process
  // that works in it.
  TempDir dir;
  std::unique_ptr<BundleDevServer> server;
};

TEST_F(SignInRoutes, SignInAnswersTheAccountsOfTheFileAndRefusesOtherTokens) {
  auto fresh = signIn("tok-new");
  EXPECT_EQ(fresh.status, 200);
  // Compares the whole object, so an extra field, such as a uid or an anick this account does not
  // have, fails the test as well.
  EXPECT_EQ(fresh.body, (Json{{"result", "OK"}, {"created", false}, {"auser", "u100"}, {"asess", "s-100"},
                              {"shard", "w2"}, {"level", 0}}));
  auto old = signIn("tok-old");
  EXPECT_EQ(old.body["created"], true);
  EXPECT_EQ(old.body["shard"], "w3");
  EXPECT_EQ(old.body["level"], 7);
  // The public player id the game may show; an account without one gets none.
  EXPECT_EQ(old.body["uid"], "p-200");

  for (const char* token : {"tok-unknown", "TOK-NEW", ""}) {
    auto a = signIn(token);
    // A refused sign-in still answers 200 and says FAIL in the body, unlike a refused creation,
    // which has an error status.
    EXPECT_EQ(a.status, 200) << token;
    EXPECT_EQ(a.body["result"], "FAIL") << token;
    EXPECT_TRUE(a.body["error"].is_string()) << token;
    EXPECT_FALSE(a.body.contains("auser")) << token;
  }
}

TEST_F(SignInRoutes, CreationTakesTheNicknameAndTheAccountIsCreatedFromThenOn) {
  EXPECT_EQ(check("Vasya"), 1);
  auto made = create("Vasya", "u100", "s-100");
  EXPECT_EQ(made.status, 200);
  EXPECT_EQ(made.body["shard"], "w2");
  EXPECT_EQ(made.body["level"], 0);
  EXPECT_EQ(made.body["anick"], "Vasya");
  EXPECT_EQ(check("Vasya"), 2);
  EXPECT_EQ(check("vasya"), 1) << "nicknames are exact texts";

  // The accounts file has not changed, so created and the nickname now come from the character
  // made above.
  auto again = signIn("tok-new");
  EXPECT_EQ(again.body["created"], true);
  EXPECT_EQ(again.body["anick"], "Vasya");

  // Without a shard in the file the server's number makes one.
  EXPECT_EQ(create("Petya", "ua", "sa", {{"srv", "3"}}).body["shard"], "w3");

  // The characters outlive the server.
  start();
  EXPECT_EQ(check("Vasya"), 2);
  EXPECT_EQ(signIn("tok-new").body["anick"], "Vasya");
}

TEST_F(SignInRoutes, RefusedCreationsAnswerAnErrorStatus) {
  // Gives account ub a character, which both 409 rows below depend on; without it they would test
  // nothing, hence ASSERT.
  ASSERT_EQ(create("Taken", "ub", "sb").status, 200);
  struct Case {
    std::string name;
    std::string nick;
    std::string auser, asess;
    httplib::Params overrides;
    int status;
  };
  // Each row breaks one thing. The session s-200 is real but belongs to another account. "Taken"
  // is asked for by uc, who has no character, while ub, who has one, asks for a free nickname. "1
  // OR 1=1" begins with a digit, so a parser that stops at the first odd character would read it
  // as server 1.
  std::vector<Case> cases = {
      {"wrong session", "Fresh1", "u100", "s-200", {}, 403},
      {"no credentials", "Fresh1", "", "", {}, 403},
      {"nickname taken", "Taken", "uc", "sc", {}, 409},
      {"second character", "Fresh2", "ub", "sb", {}, 409},
      {"faction 3", "Fresh3", "uc", "sc", {{"fraction_id", "3"}}, 400},
      {"avatar 4", "Fresh3", "uc", "sc", {{"avatar_id", "4"}}, 400},
      {"avatar and sex apart", "Fresh3", "uc", "sc", {{"sex", "m"}}, 400},
      {"server 5", "Fresh3", "uc", "sc", {{"srv", "5"}}, 400},
      {"server not a number", "Fresh3", "uc", "sc", {{"srv", "1 OR 1=1"}}, 400},
      {"no language", "Fresh3", "uc", "sc", {{"lang", "<none>"}}, 400},
      {"one letter", "F", "uc", "sc", {}, 400},
      {"thirteen letters", "Abcdefghijklm", "uc", "sc", {}, 400},
  };
  for (const auto& c : cases) {
    auto a = create(c.nick, c.auser, c.asess, c.overrides);
    EXPECT_EQ(a.status, c.status) << c.name;
    EXPECT_EQ(a.body["result"], "FAIL") << c.name;
    EXPECT_FALSE(a.body.contains("shard")) << c.name;
  }
  // None of them made a character.
  EXPECT_EQ(signIn("tok-c").body["created"], false);
  // The nickname of the refused rows is still free, so a failed creation does not reserve it.
  EXPECT_EQ(check("Fresh1"), 1);
}

TEST_F(SignInRoutes, TheNicknameCheckRefusesWhatNoCharacterCouldBeCalled) {
  // Empty, too short, thirteen letters, then a line break, a delete character and two bytes that
  // are not valid UTF-8.
  for (const std::string& nick : std::vector<std::string>{"", "a", "Abcdefghijklm", "ab\ncd", "ab\x7f", "ab\xff\xfe"})
    EXPECT_EQ(check(nick), 0) << nick;
  EXPECT_EQ(check("Позывной_12"), 1) << "twelve characters, not bytes";
}

TEST_F(SignInRoutes, NicknamesThatLookLikeSqlAreStoredAsTheyCame) {
  std::vector<std::pair<std::string, std::string>> accounts = {{"ua", "sa"}, {"ub", "sb"}, {"uc", "sc"},
                                                               {"ud", "sd"}, {"ue", "se"}};
  // Goes with accounts and tokens by position: nicks[i] is created by accounts[i] and read back by
  // signing in with tokens[i].
  std::vector<std::string> nicks = {"a');DROP--", "' OR '1'='1", "x\";--", "%' OR 1--", "Robert'--"};
  std::vector<std::string> tokens = {"tok-a", "tok-b", "tok-c", "tok-d", "tok-e"};
  for (std::size_t i = 0; i < nicks.size(); ++i) {
    EXPECT_EQ(check(nicks[i]), 1) << nicks[i];
    auto a = create(nicks[i], accounts[i].first, accounts[i].second);
    ASSERT_EQ(a.status, 200) << nicks[i];
    EXPECT_EQ(a.body["anick"], nicks[i]);
  }
  // A second pass, after the last creation, so that a nickname which damaged the rows stored
  // before it would show.
  for (std::size_t i = 0; i < nicks.size(); ++i) {
    EXPECT_EQ(check(nicks[i]), 2) << nicks[i];
    EXPECT_EQ(signIn(tokens[i]).body["anick"], nicks[i]);
  }
  // A pattern matched nothing else, and the table is whole.
  EXPECT_EQ(check("%%"), 1);
  // "Robert" is the start of a stored nickname and has to count as free, so the lookup compares
  // whole names.
  EXPECT_EQ(check("Robert"), 1);
  EXPECT_EQ(create("Still_here", "u100", "s-100").status, 200);
}

TEST_F(SignInRoutes, TheRequestLogMasksCredentials) {
  signIn("tok-old");
  create("Masked", "u100", "s-100");
  // The log belongs to another process, so the test waits for both requests before it reads the
  // file.
  ASSERT_TRUE(server->waitForRequests(2));
  std::string log = vorn::test::readFile(dir / "requests.log");
  for (const char* secret : {"tok-old", "u100", "s-100"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  auto requests = server->requests();
  // Each form field holds a list of values, as a field can be repeated, hence the index 0.
  EXPECT_EQ(requests[0]["form"]["data"][0], "***");
  // The host a request was sent to, so a test sees which shard it went to.
  EXPECT_EQ("http://" + requests[0]["host"].get<std::string>(), server->origin());
  // The nickname is kept in clear; it is the credentials that are masked.
  EXPECT_EQ(requests[1]["form"]["nick"][0], "Masked");
}

TEST(SignInRoutesStart, ABadAccountsFileStopsTheServer) {
  TempDir dir;
  std::filesystem::create_directories(dir / "content");
  struct Case {
    std::string file;
    std::string says;
  };
  // Each row gets one step further than the one before: broken JSON, no token table, an account
  // without a user, a level of the wrong type, and a login without its counterpart.
  std::vector<Case> cases = {
      {"{", "not valid JSON"},
      {R"({"accounts": {}})", "no \"tokens\""},
      {R"({"tokens": {"t": {"asess": "s"}}})", "no \"auser\""},
      {R"({"tokens": {"t": {"auser": "u", "asess": "s", "level": "7"}}})", "\"level\""},
      {R"({"tokens": {"t": {"auser": "u", "asess": "s", "login": "me"}}})", "go together"},
  };
  for (const auto& c : cases) {
    vorn::test::writeFile(dir / "accounts.json", c.file);
    // Started through the shell rather than BundleDevServer, because the test needs the exit
    // status and the message; 2>&1 brings the error output into r.out.
    auto r = vorn::test::runShell(std::string(VORN_BIN_DIR) + "/vornzone-devserver --content " +
                                  vorn::test::shellQuote((dir / "content").string()) + " --accounts " +
                                  vorn::test::shellQuote((dir / "accounts.json").string()) + " 2>&1");
    EXPECT_EQ(r.status, 64) << c.file;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.file << ": " << r.out;
  }
}

}  // namespace
