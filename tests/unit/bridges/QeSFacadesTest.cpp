/*
 * Checks that each social network's facade turns a C++ call into the right call to the native
 * half, and that the native half's immediate answers come back as usable C++ values. A scripted
 * native side records every call as text, such as `QES_login([2])`, so a test runs one operation
 * and compares the recorded text with the expected one. Answers are set on the same script before
 * the facade is called. The bridge has to be initialised before any operation and disposed
 * afterwards, which the fixture does around each test. Several tests also read the console,
 * because tokens and secrets must not appear there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridges/qesocial/QeSFacebook.h"
#include "bridges/qesocial/QeSGameCenter.h"
#include "bridges/qesocial/QeSGoogleGames.h"
#include "bridges/qesocial/QeSGooglePlus.h"
#include "bridges/qesocial/QeSLarvonet.h"
#include "bridges/qesocial/QeSOdnoklassniki.h"
#include "bridges/qesocial/QeSTwitter.h"
#include "bridges/qesocial/QeSVKontakte.h"
#include "bridges/qesocial/QeSocial.h"
#include "bridges/qesocial/records/QeSLeaderboardScore.h"
#include "support/NativeScript.h"
#include "support/TestSupport.h"

using namespace vorn;
using namespace vorn::bridges::qesocial;
using nlohmann::json;

namespace {

// Wraps each test in `Init()` and `dispose()`. `native` is a member, so it exists before the
// constructor body calls `Init()` and is still alive when the destructor body calls `dispose()`.
// The calls are cleared after `Init()` because starting the bridge is itself a recorded call, and
// the last test expects an empty record.
class QeSFacadesTest : public test::LoopTest {
 protected:
  QeSFacadesTest() {
    QeSocial::Init();
    native.clearCalls();
  }
  ~QeSFacadesTest() override { QeSocial::dispose(); }
  // Clears the record first, so the result holds just what `op` sent. Callers compare the whole
  // list, which means a second, unexpected call fails a case as surely as a wrong one.
  std::vector<std::string> sentBy(const std::function<void()>& op) {
    native.clearCalls();
    op();
    return native.texts();
  }
  test::NativeScript native{QeSocial::EXTENSION_ID};
};

using Texts = std::vector<std::string>;

}  // namespace

// Twitter stands in for the full set of shared operations; the other networks are tried with
// `login` alone, which is enough to pin down their ids. An id is the first element of the argument
// array, so `QeSVKontakte::login()` must send `[5]`.
TEST_F(QeSFacadesTest, TheSharedOperationsSendTheNetworksIdFirst) {
  QeSPost post;
  post.message = "hi";
  QeSInvite invite;
  invite.userIdsToInvite = {"u1"};
  // Taken once up front, so the expected calls and the console check further down compare against
  // the same text.
  const std::string postJson = post.toJSON(), inviteJson = invite.toJSON();
  // `sent` holds strings rather than literals because some expected calls are built at run time
  // from the post and invitation JSON.
  struct Case {
    std::function<void()> op;
    Texts sent;
  };
  // Records and id lists travel as JSON text inside the JSON argument array, so they are encoded
  // twice. `getUsers({10, 20})` becomes `[2,"[10,20]"]`, and with text ids the inner quotes are
  // escaped. Numeric ids stay numbers and text ids stay text. For posts and invitations, `dump()`
  // does the same escaping in the expected value.
  const Case cases[] = {
      {[] { QeSTwitter::login(); }, {"QES_login([2])"}},
      {[] { QeSTwitter::logout(); }, {"QES_logout([2])"}},
      {[] { QeSTwitter::isLoggedIn(); }, {"QES_isLoggedIn([2])"}},
      {[] { QeSTwitter::getCurrentUser(); }, {"QES_getCurrentUser([2])"}},
      {[] { QeSTwitter::getFriendsIds(); }, {"QES_getFriendsIds([2])"}},
      {[] { QeSTwitter::getUser("u7"); }, {R"(QES_getUser([2,"u7"]))"}},
      {[] { QeSTwitter::getUsers({10, 20}); }, {R"(QES_getUsers([2,"[10,20]"]))"}},
      {[] { QeSTwitter::getUsers({"10", "20"}); }, {R"(QES_getUsers([2,"[\"10\",\"20\"]"]))"}},
      {[&] { QeSTwitter::postOnWall(post); }, {"QES_postOnWall(" + json({2, postJson}).dump() + ")"}},
      {[&] { QeSTwitter::postOnWallDialog(post); }, {"QES_postOnWallDialog(" + json({2, postJson}).dump() + ")"}},
      {[&] { QeSTwitter::postOnUserWall(post, "u7"); },
       {"QES_postOnUserWall(" + json({2, postJson, "u7"}).dump() + ")"}},
      {[&] { QeSTwitter::sendInvite(invite); }, {"QES_sendInvite(" + json({2, inviteJson}).dump() + ")"}},
      {[] { QeSTwitter::getAuthInfo(); }, {"QES_getAuthInfo([2])"}},
      {[] { QeSFacebook::login(); }, {"QES_login([1])"}},
      {[] { QeSOdnoklassniki::login(); }, {"QES_login([3])"}},
      {[] { QeSLarvonet::login(); }, {"QES_login([4])"}},
      {[] { QeSVKontakte::login(); }, {"QES_login([5])"}},
      {[] { QeSGooglePlus::login(); }, {"QES_login([6])"}},
      {[] { QeSGoogleGames::login(); }, {"QES_login([7])"}},
      {[] { QeSGameCenter::login(); }, {"QES_login([9])"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent[0]);
    EXPECT_EQ(sentBy(c.op), c.sent);
  }
  // The wall post is logged with its network id and its plain JSON, before the second encoding.
  EXPECT_TRUE(console.contains(std::string("[QeSocial] postOnWall 2 ") + postJson));
}

// Covers what differs between networks: the settings each one takes, and the operations only some
// of them have. Settings follow the network id in the order of the `setParams` arguments.
TEST_F(QeSFacadesTest, EachNetworksSettingsAndOwnOperations) {
  struct Case {
    std::function<void()> op;
    const char* sent;
  };
  // Google Plus and Google Games share `QES_googleIsLoggedIn`, and the id, 6 or 7, is what tells
  // them apart. `getAccounts` sends no id either, so its argument array is empty.
  const Case cases[] = {
      {[] { QeSFacebook::setParams("fb-app", "email"); }, R"(QES_setParams([1,"fb-app","email"]))"},
      {[] { QeSTwitter::setParams("ck", "cs", "https://cb"); }, R"(QES_setParams([2,"ck","cs","https://cb"]))"},
      {[] { QeSOdnoklassniki::setParams("ok-app", "pub", "sec"); }, R"(QES_setParams([3,"ok-app","pub","sec"]))"},
      {[] { QeSLarvonet::setParams("lv-app", "priv"); }, R"(QES_setParams([4,"lv-app","priv"]))"},
      {[] { QeSVKontakte::setParams("vk-app"); }, R"(QES_setParams([5,"vk-app"]))"},
      {[] { QeSGooglePlus::setParams("client"); }, R"(QES_setParams([6,"client"]))"},
      {[] { QeSTwitter::getFollowersIds(); }, "QES_twitterGetFollowersIds([2])"},
      {[] { QeSTwitter::getFollowingsIds(); }, "QES_twitterGetFollowingsIds([2])"},
      {[] { QeSGooglePlus::isLoggedInAsync(); }, "QES_googleIsLoggedIn([6])"},
      {[] { QeSGoogleGames::isLoggedInAsync(); }, "QES_googleIsLoggedIn([7])"},
      // No network id for the token.
      {[] { QeSGooglePlus::getIdentificationToken("one@example.org", "client"); },
       R"(QES_googlePlusGetIdentificationToken(["one@example.org","client"]))"},
      {[] { QeSGooglePlus::getAccounts(); }, "QES_googleGetAccounts([])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(sentBy(c.op), Texts{c.sent});
  }
  // Has to stay after the loop, since that is where Twitter's `setParams` is called with `cs` as
  // its secret. The quotes are part of the search, so the letters inside some longer word do not
  // count.
  EXPECT_FALSE(console.contains("\"cs\"")) << "network secrets stay off the console";
}

// These calls carry no network id. The function name separates the two services, `QES_gg...` for
// Google Games and `QES_gc...` for Game Center, and the first argument names the action because
// one native function serves several of them.
TEST_F(QeSFacadesTest, TheGamesOperationsNameTheirActionFirst) {
  using S = QeSLeaderboardScore;
  struct Case {
    std::function<void()> op;
    const char* sent;
  };
  // Enum values are sent as plain numbers: daily and public go out as `0,0`, weekly and social as
  // `1,1`. Steps and scores are numbers too, while achievement and board ids are text.
  const Case cases[] = {
      {[] { QeSGoogleGames::getAchievementList(true); }, R"(QES_ggAchievementList(["get",true]))"},
      {[] { QeSGoogleGames::showAchievements(); }, R"(QES_ggAchievementList(["show"]))"},
      {[] { QeSGoogleGames::unlockAchievement("a1"); }, R"(QES_ggAchievement(["unlock","a1"]))"},
      {[] { QeSGoogleGames::revealAchievement("a1"); }, R"(QES_ggAchievement(["reveal","a1"]))"},
      {[] { QeSGoogleGames::incrementAchievement("a1", 3); }, R"(QES_ggAchievement(["increment","a1",3]))"},
      {[] { QeSGoogleGames::setStepsAchievement("a1", 5); }, R"(QES_ggAchievement(["setSteps","a1",5]))"},
      {[] { QeSGoogleGames::getLeaderboardList(false); }, R"(QES_ggLeaderboardList(["get",false]))"},
      {[] { QeSGoogleGames::showLeaderboards(); }, R"(QES_ggLeaderboardList(["show"]))"},
      {[] { QeSGoogleGames::showLeaderboard("b1"); }, R"(QES_ggLeaderboard(["show","b1"]))"},
      {[] { QeSGoogleGames::submitScore("b1", 900); }, R"(QES_ggLeaderboard(["submit","b1",900]))"},
      {[] { QeSGoogleGames::getCurrentPlayerScore("b1", S::TIME_SPAN_DAILY, S::COLLECTION_PUBLIC); },
       R"(QES_ggLeaderboard(["getScore","b1",0,0]))"},
      {[] { QeSGameCenter::getAchievementList(false); }, R"(QES_gcAchievementList(["get",false]))"},
      {[] { QeSGameCenter::showAchievements(); }, R"(QES_gcAchievementList(["show"]))"},
      {[] { QeSGameCenter::setStepsAchievement("a1", 2); }, R"(QES_gcAchievement(["setSteps","a1",2]))"},
      {[] { QeSGameCenter::getLeaderboardList(true); }, R"(QES_gcLeaderboardList(["get",true]))"},
      {[] { QeSGameCenter::showLeaderboards(); }, R"(QES_gcLeaderboardList(["show"]))"},
      {[] { QeSGameCenter::submitScore("b1", 7); }, R"(QES_gcLeaderboard(["submit","b1",7]))"},
      {[] { QeSGameCenter::getCurrentPlayerScore("b1", S::TIME_SPAN_WEEKLY, S::COLLECTION_SOCIAL); },
       R"(QES_gcLeaderboard(["getScore","b1",1,1]))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(sentBy(c.op), Texts{c.sent});
  }
}

// Some native functions answer in the call itself instead of by a later event. The facade must
// check the shape of such an answer before converting it.
TEST_F(QeSFacadesTest, AnswersAtOnceAreConverted) {
  native.answer("QES_googleGetAccounts", json::array({"one@example.org", "two@example.org"}));
  EXPECT_EQ(QeSGooglePlus::getAccounts(), (std::vector<std::string>{"one@example.org", "two@example.org"}));
  // An answer that is not a list gives no value at all, so a caller can tell it from an account
  // list. A lone string is not wrapped into a list of one.
  for (json notAList : {json(nullptr), json("one@example.org"), json::object()}) {
    SCOPED_TRACE(notAList.dump());
    native.answer("QES_googleGetAccounts", notAList);
    EXPECT_FALSE(QeSGooglePlus::getAccounts());
  }

  // Only a JSON `true` counts as logged in. The text `"true"` reads as false, a stricter rule than
  // the records apply to their own boolean fields.
  for (auto [answer, loggedIn] : {std::pair{json(true), true}, {json(false), false}, {json("true"), false}}) {
    native.answer("QES_isLoggedIn", answer);
    EXPECT_EQ(QeSFacebook::isLoggedIn(), loggedIn) << answer.dump();
  }

  // The answer here is a string that holds JSON, not a JSON object, so the facade has to parse it.
  native.answer("QES_getAuthInfo", R"({"socialId": 1, "accessToken": "AT-77", "expirationDate": 99})");
  QeSAuthInfo info = QeSFacebook::getAuthInfo();
  EXPECT_EQ(info.socialId(), 1);
  EXPECT_EQ(info.accessToken()->reveal(), "AT-77");
  EXPECT_EQ(info.expirationDate(), 99);
  // Text that cannot be parsed gives an info without a token instead of an exception. It contains
  // `AT-77` as well, so the console check below covers both the good and the broken answer.
  native.answer("QES_getAuthInfo", "{broken AT-77");
  EXPECT_FALSE(QeSFacebook::getAuthInfo().accessToken());
  EXPECT_FALSE(console.contains("AT-77"));
}

// Disposes early, and the fixture's destructor then disposes again, so `dispose()` must tolerate a
// second call. Without a context, calls that return something give an empty or false result.
TEST_F(QeSFacadesTest, WithoutTheExtensionCallsAnswerNothing) {
  QeSocial::dispose();
  EXPECT_FALSE(QeSGooglePlus::getAccounts());
  EXPECT_FALSE(QeSGooglePlus::isLoggedIn());
  QeSGooglePlus::getIdentificationToken("one@example.org", "client");
  EXPECT_TRUE(native.calls().empty());
  // The log line names the function that could not be called, which makes a missing extension
  // visible although nothing is thrown.
  EXPECT_TRUE(console.contains("[QeSocial] no social extension to call QES_googlePlusGetIdentificationToken"));
}
