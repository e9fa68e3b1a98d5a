/*
 * Checks the core of the bridge: opening and closing the native context, forwarding the
 * application's life cycle, and turning status messages from the native half into typed events. A
 * status is a code plus a level, where the code picks the event type and class and the level is
 * JSON text that fills the fields. The fixture listens to the bridge's event types, emits a status
 * through the scripted native half, drains the loop and keeps copies of whatever was dispatched.
 * Errors that escape a handler are collected through the loop's hook, so a test can inspect their
 * text. `Init()` has to come before any status, and each test calls it itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridges/qesocial/QeSocial.h"
#include "bridges/qesocial/events/AchievementEvent.h"
#include "bridges/qesocial/events/AchievementListEvent.h"
#include "bridges/qesocial/events/IdentificationTokenEvent.h"
#include "bridges/qesocial/events/InviteEvent.h"
#include "bridges/qesocial/events/IsLoggedInEvent.h"
#include "bridges/qesocial/events/LeaderboardListEvent.h"
#include "bridges/qesocial/events/LeaderboardScoreEvent.h"
#include "bridges/qesocial/events/LoginEvent.h"
#include "bridges/qesocial/events/PostEvent.h"
#include "bridges/qesocial/events/UserEvent.h"
#include "bridges/qesocial/events/UserIdsEvent.h"
#include "bridges/qesocial/events/UserListEvent.h"
#include "platform/app/Application.h"
#include "support/NativeScript.h"
#include "support/TestSupport.h"

using namespace vorn;
using namespace vorn::bridges::qesocial;
using nlohmann::json;

namespace {

// The fixture listens to every type in this list, so an event sent under the wrong one of them
// still shows up and fails the check. An event type missing from the list would go unseen, so a
// new one needs an entry here.
const char* const kAllTypes[] = {
    QeSocial::EVENT_LOGIN,           QeSocial::EVENT_CURRENT_USER,           QeSocial::EVENT_FRIENDS_IDS,
    QeSocial::EVENT_USER_LIST,       QeSocial::EVENT_USER,                   QeSocial::EVENT_POST,
    QeSocial::EVENT_POST_DIALOG,     QeSocial::EVENT_INVITE,                 QeSocial::EVENT_TWITTER_FOLLOWERS,
    QeSocial::EVENT_TWITTER_FOLLOWINGS, QeSocial::EVENT_GOOGLE_IS_LOGGED_IN, QeSocial::EVENT_GOOGLE_PLUS_ID_TOKEN,
    QeSocial::EVENT_GAMES_ACHIEVEMENT_LIST, QeSocial::EVENT_GAMES_SHOW_ACHIEVEMENTS, QeSocial::EVENT_GAMES_ACHIEVEMENT,
    QeSocial::EVENT_GAMES_LEADERBOARD_LIST, QeSocial::EVENT_GAMES_SHOW_LEADERBOARDS,
    QeSocial::EVENT_GAMES_SHOW_LEADERBOARD, QeSocial::EVENT_GAMES_SUBMIT_SCORE, QeSocial::EVENT_GAMES_GET_SCORE,
};

// Listeners are registered in the constructor, before the test calls `Init()`, and they must still
// receive events afterwards. `handles_` is declared last and so is destroyed first, before the
// `events` vector that its callbacks write to.
class QeSocialTest : public test::LoopTest {
 protected:
  QeSocialTest() {
    // The application object takes the loop's hook when it first comes to
    // be; made now, it leaves the hook to the test.
    platform::Application::instance();
    // Keeps the description of each uncaught error, so a test can assert both that one occurred
    // and what its text leaves out.
    loop.setUncaughtErrorHook([this](std::exception_ptr e) { uncaught.push_back(platform::Loop::describe(e)); });
    // The handler gets a reference to the event being dispatched, so a clone is stored for use
    // after the dispatch. The clone keeps the event's real class, which the casts in `only()` and
    // in the tests depend on.
    for (const char* type : kAllTypes)
      handles_.push_back(QeSocial::listen(type, [this](platform::Event& e) { events.push_back(e.clone()); }));
  }
  // The application is a single instance shared by all tests in the process, so its state is reset
  // here; otherwise a deactivation in one test would carry over into the next. `dispose()` runs in
  // the body, while `native` still exists.
  ~QeSocialTest() override {
    QeSocial::dispose();
    platform::Application::instance().resetForTesting();
  }
  // The events one status of the native half gave.
  void status(const std::string& code, const std::string& level) {
    // Frees the events of the previous status. Pointers obtained from `only()` point into this
    // vector, so they must not be used after the next `status()` call.
    events.clear();
    native.emit(code, level);
    // Runs the work queued on the loop, so that the events have arrived by the time the caller
    // looks.
    loop.drain();
  }
  // Gives null unless exactly one event arrived and it is an `E` or derives from it. One check on
  // the result therefore covers a missing event, a duplicate and a wrong class.
  template <class E>
  const E* only() const {
    if (events.size() != 1) return nullptr;
    return dynamic_cast<const E*>(events[0].get());
  }

  test::NativeScript native{QeSocial::EXTENSION_ID};
  std::vector<std::unique_ptr<platform::Event>> events;
  std::vector<platform::ListenerHandle> handles_;
};

}  // namespace

// A second `Init()` must neither open another context nor send `QES_init` again. After `dispose()`
// the bridge can be started anew, and since `contextsMade()` counts over the whole test it then
// reads 2.
TEST_F(QeSocialTest, InitOpensOneContextAndStartsTheNativeHalfOnce) {
  QeSocial::Init();
  QeSocial::Init();
  EXPECT_TRUE(QeSocial::initialised());
  EXPECT_EQ(native.contextsMade(), 1);
  EXPECT_EQ(native.names(), std::vector<std::string>{"QES_init"});
  EXPECT_TRUE(console.contains("[QeSocial] QeSocial()"));
  // Comes after the check on the call names, because it adds a call of its own to the record.
  QeSocial::setDebug(true);
  EXPECT_EQ(native.texts().back(), "QES_setDebug([true])");

  QeSocial::dispose();
  EXPECT_FALSE(QeSocial::initialised());
  EXPECT_FALSE(QeSocial::extensionContext());
  QeSocial::Init();
  EXPECT_EQ(native.contextsMade(), 2);
}

// Five application events give four native calls: an invocation under a name other than
// `notification` is not forwarded.
TEST_F(QeSocialTest, TheLifeCycleIsForwardedUntilTheBridgeIsDisposed) {
  QeSocial::Init();
  // Drops `QES_init` from the record, so the comparison below holds only the forwarded calls.
  native.clearCalls();
  auto& app = platform::Application::instance();
  app.deactivate();
  app.activate();
  app.invoke("notification", json::array());
  app.invoke("notification", json::array({{{"gift", 3}}}));
  app.invoke("other", json::array({{{"gift", 3}}}));
  // The notification's data is passed as JSON text inside the argument array, hence the escaped
  // quotes. An invocation without arguments still goes through, with `{}` in place of the data.
  EXPECT_EQ(native.texts(), (std::vector<std::string>{"QES_onDeactivate([])", "QES_onActivate([])",
                                                      R"(QES_RunWithPush(["{}"]))",
                                                      R"(QES_RunWithPush(["{\"gift\":3}"]))"}));
  EXPECT_TRUE(console.contains("[QeSocial] onDeactivate"));
  // Once disposed, the bridge must have let go of the application's events, or the next
  // deactivation would still reach for a context that is gone.
  QeSocial::dispose();
  native.clearCalls();
  app.deactivate();
  EXPECT_TRUE(native.calls().empty());
}

// Sends every code in the table and checks the type, class, success flag and network id of the
// event it gives.
TEST_F(QeSocialTest, EveryStatusCodeDispatchesItsEvent) {
  QeSocial::Init();
  // A row can have several codes because different operations share one event: posts on the own
  // wall and on another user's wall, or the Google Games and Game Center variants of the same
  // answer.
  struct Row {
    std::vector<const char*> codes;
    const char* type;
    bool success;
    std::function<bool(const platform::Event&)> isClass;
  };
  // Builds a class check from a typed null pointer. The pointer only carries the type `E` and is
  // never dereferenced.
  auto is = [](auto* tag) {
    using E = std::remove_pointer_t<decltype(tag)>;
    return [](const platform::Event& e) { return dynamic_cast<const E*>(&e) != nullptr; };
  };
  // Success and error codes of one operation lead to the same type and class, and the flag alone
  // tells them apart. The three `ggShow...` codes exist as errors only and give a plain
  // `QeSocialEvent`. The identification token has a single code, and its row expects success
  // because the shared payload contains a token.
  const Row rows[] = {
      {{"loginSuccess"}, "qes_login", true, is((LoginEvent*)nullptr)},
      {{"loginError"}, "qes_login", false, is((LoginEvent*)nullptr)},
      {{"getCurrentUserSuccess"}, "qes_currentUser", true, is((UserEvent*)nullptr)},
      {{"getCurrentUserError"}, "qes_currentUser", false, is((UserEvent*)nullptr)},
      {{"getFriendsIdsSuccess"}, "qes_friendsIds", true, is((UserIdsEvent*)nullptr)},
      {{"getFriendsIdsError"}, "qes_friendsIds", false, is((UserIdsEvent*)nullptr)},
      {{"getUserSuccess"}, "qes_user", true, is((UserEvent*)nullptr)},
      {{"getUserError"}, "qes_user", false, is((UserEvent*)nullptr)},
      {{"getUsersSuccess"}, "qes_user_list", true, is((UserListEvent*)nullptr)},
      {{"getUsersError"}, "qes_user_list", false, is((UserListEvent*)nullptr)},
      {{"postOnWallSuccess", "postOnUserWallSuccess"}, "qes_post", true, is((PostEvent*)nullptr)},
      {{"postOnWallError", "postOnUserWallError"}, "qes_post", false, is((PostEvent*)nullptr)},
      {{"postOnWallDialogSuccess"}, "qes_post_dialog", true, is((PostEvent*)nullptr)},
      {{"postOnWallDialogError"}, "qes_post_dialog", false, is((PostEvent*)nullptr)},
      {{"inviteSuccess"}, "qes_invite", true, is((InviteEvent*)nullptr)},
      {{"inviteError"}, "qes_invite", false, is((InviteEvent*)nullptr)},
      {{"twitterGetFollowersIdsSuccess"}, "qes_twitter_followers", true, is((UserIdsEvent*)nullptr)},
      {{"twitterGetFollowersIdsError"}, "qes_twitter_followers", false, is((UserIdsEvent*)nullptr)},
      {{"twitterGetFollowingsIdsSuccess"}, "qes_twitter_followings", true, is((UserIdsEvent*)nullptr)},
      {{"twitterGetFollowingsIdsError"}, "qes_twitter_followings", false, is((UserIdsEvent*)nullptr)},
      {{"googlePlusIdentificationToken"}, "qes_google_plus_id_token", true, is((IdentificationTokenEvent*)nullptr)},
      {{"ggAchievementListSuccess", "gcAchievementListSuccess"}, "qes_games_get_achievement_list", true,
       is((AchievementListEvent*)nullptr)},
      {{"ggAchievementListError", "gcAchievementListError"}, "qes_games_get_achievement_list", false,
       is((AchievementListEvent*)nullptr)},
      {{"ggShowAchievementsError"}, "qes_games_show_achievements", false, is((QeSocialEvent*)nullptr)},
      {{"ggAchievementSuccess", "gcAchievementSuccess"}, "qes_games_achievement", true, is((AchievementEvent*)nullptr)},
      {{"ggAchievementError", "gcAchievementError"}, "qes_games_achievement", false, is((AchievementEvent*)nullptr)},
      {{"ggLeaderboardListSuccess", "gcLeaderboardListSuccess"}, "qes_games_get_leaderboard_list", true,
       is((LeaderboardListEvent*)nullptr)},
      {{"ggLeaderboardListError", "gcLeaderboardListError"}, "qes_games_get_leaderboard_list", false,
       is((LeaderboardListEvent*)nullptr)},
      {{"ggShowLeaderboardsError"}, "qes_games_show_leaderboards", false, is((QeSocialEvent*)nullptr)},
      {{"ggShowLeaderboardError"}, "qes_games_show_leaderboard", false, is((QeSocialEvent*)nullptr)},
      {{"ggSubmitScoreSuccess", "gcSubmitScoreSuccess"}, "qes_games_submit_score", true,
       is((LeaderboardScoreEvent*)nullptr)},
      {{"ggSubmitScoreError", "gcSubmitScoreError"}, "qes_games_submit_score", false,
       is((LeaderboardScoreEvent*)nullptr)},
      {{"ggGetScoreSuccess", "gcGetScoreSuccess"}, "qes_games_get_score", true, is((LeaderboardScoreEvent*)nullptr)},
      {{"ggGetScoreError", "gcGetScoreError"}, "qes_games_get_score", false, is((LeaderboardScoreEvent*)nullptr)},
  };
  // One payload serves every row: what each class reads from it is below.
  const std::string level =
      R"({"socialId": 7, "code": 3, "message": "m", "name": "n", "token": "tok", "userId": "u", "postId": "p",
          "inviteId": "i", "userIds": [1, 2], "users": [{"userId": "a"}], "achievements": [{"achievementId": "x"}],
          "leaderboards": [{"leaderboardId": "b"}], "score": {"leaderboardId": "b", "rank": 1}, "result": true,
          "action": "unlock", "achievementId": "x"})";
  for (const auto& r : rows) {
    for (const char* code : r.codes) {
      SCOPED_TRACE(code);
      status(code, level);
      // Stops the test when nothing or more than one event arrived, since the lines below read
      // `events[0]`.
      ASSERT_EQ(events.size(), 1u);
      const platform::Event& e = *events[0];
      EXPECT_EQ(e.type(), r.type);
      EXPECT_TRUE(r.isClass(e));
      auto* social = dynamic_cast<const QeSocialEvent*>(&e);
      // The base class supplies the success flag and the network id, and the id must come through
      // for error codes as well.
      ASSERT_TRUE(social);
      EXPECT_EQ(social->isSuccess(), r.success);
      EXPECT_EQ(social->socialId(), 7);
    }
  }
  // Kept out of the table because this event does not derive from `QeSocialEvent` and has no
  // success flag to compare. It still carries the network id, and code that handles all events
  // through that base class will not see it.
  status("googleIsLoggedIn", level);
  auto* loggedIn = only<IsLoggedInEvent>();
  ASSERT_TRUE(loggedIn) << "not one of the QeSocialEvent family";
  EXPECT_EQ(loggedIn->type(), "qes_google_is_logged_in");
  EXPECT_TRUE(loggedIn->loggedIn());
  EXPECT_EQ(loggedIn->socialId(), 7);
  EXPECT_EQ(dynamic_cast<const QeSocialEvent*>(events[0].get()), nullptr);
}

// Each status here replaces the events of the one before, so every block fetches its pointer anew.
TEST_F(QeSocialTest, PayloadsReachTheirEventsFields) {
  QeSocial::Init();
  status("getCurrentUserSuccess", R"({"socialId": 6, "userId": "42", "nick": "Vorn"})");
  auto* user = only<UserEvent>();
  // Tests the event and its record together, since both are dereferenced below.
  ASSERT_TRUE(user && user->user());
  EXPECT_EQ(user->user()->nick(), "Vorn");
  EXPECT_EQ(user->socialId(), 6);
  EXPECT_EQ(user->errorCode(), -1) << "on success the base has no data";

  status("getUsersSuccess", R"({"socialId": 2, "users": [{"userId": "a"}, {"userId": "b"}]})");
  auto* list = only<UserListEvent>();
  ASSERT_TRUE(list && list->userList());
  ASSERT_EQ(list->userList()->size(), 2u);
  EXPECT_EQ((*list->userList())[1].userId(), "b");
  // A success whose `users` is not a list still gives a list, an empty one. An error gives no list
  // at all, so a caller can tell "no users" from "no answer".
  status("getUsersSuccess", R"({"socialId": 2, "users": "none"})");
  ASSERT_TRUE(only<UserListEvent>()->userList());
  EXPECT_TRUE(only<UserListEvent>()->userList()->empty()) << "no users list: an empty one";
  status("getUsersError", R"({"socialId": 2})");
  EXPECT_FALSE(only<UserListEvent>()->userList());

  status("loginError", R"({"socialId": 6, "code": 12, "message": "Network is down", "name": "IOError"})");
  auto* login = only<LoginEvent>();
  ASSERT_TRUE(login);
  EXPECT_EQ(login->socialId(), 6);
  EXPECT_EQ(login->errorCode(), 12);
  EXPECT_EQ(login->errorDescription(), "Network is down");
  EXPECT_EQ(login->errorName(), "IOError");
  // The error code has two defaults. A login success hands its data to the base, so a missing code
  // reads as 0; a user success gives the base no data, so the code there is -1. Neither value on
  // its own means that the operation failed.
  status("loginSuccess", R"({"socialId": 1})");
  EXPECT_EQ(only<LoginEvent>()->errorCode(), 0) << "data without a code";
  EXPECT_FALSE(only<LoginEvent>()->errorDescription());

  // Dialog posts and direct posts share the class `PostEvent`, and `isFromDialog()` tells a
  // listener which of the two it got.
  status("postOnWallDialogSuccess", R"({"socialId": 1, "postId": "p1", "message": "hi"})");
  auto* post = only<PostEvent>();
  ASSERT_TRUE(post && post->post());
  EXPECT_TRUE(post->isFromDialog());
  EXPECT_EQ(post->post()->postId(), "p1");

  // The network id also comes through when the payload describes an invitation.
  status("inviteSuccess", R"({"socialId": 5, "invitedUserIds": ["x"]})");
  ASSERT_TRUE(only<InviteEvent>() && only<InviteEvent>()->invite());
  EXPECT_EQ(only<InviteEvent>()->socialId(), 5);

  status("getFriendsIdsSuccess", R"({"socialId": 1, "userIds": [3, 4]})");
  // The ids are kept as the JSON list that arrived, so numbers are not turned into text.
  EXPECT_EQ(only<UserIdsEvent>()->userIds(), json::array({3, 4}));
  status("getFriendsIdsSuccess", R"({"socialId": 1, "userIds": 3})");
  // Unlike the user list, ids that are not a list give no value rather than an empty one.
  EXPECT_FALSE(only<UserIdsEvent>()->userIds());

  // Lists of achievements and boards are converted entry by entry into their records.
  status("ggAchievementListSuccess", R"({"socialId": 7, "achievements": [{"achievementId": "a1", "state": 2}]})");
  ASSERT_EQ(only<AchievementListEvent>()->achievements()->size(), 1u);
  EXPECT_EQ((*only<AchievementListEvent>()->achievements())[0].state(), 2);
  status("gcLeaderboardListSuccess", R"({"socialId": 9, "leaderboards": [{"leaderboardId": "b1"}]})");
  EXPECT_EQ((*only<LeaderboardListEvent>()->leaderboards())[0].leaderboardId(), "b1");
  status("ggAchievementSuccess", R"({"socialId": 7, "action": "increment", "achievementId": "a1"})");
  EXPECT_EQ(only<AchievementEvent>()->action(), "increment");
  EXPECT_EQ(only<AchievementEvent>()->achievementId(), "a1");

  // The payload names two boards on purpose. The one inside `score` wins over the one beside it,
  // so `other` must not show up.
  status("ggGetScoreSuccess", R"({"socialId": 7, "leaderboardId": "other", "score": {"leaderboardId": "b1", "rank": 4}})");
  auto* score = only<LeaderboardScoreEvent>();
  ASSERT_TRUE(score && score->score());
  EXPECT_EQ(score->score()->rank(), 4);
  EXPECT_EQ(score->leaderboardId(), "b1") << "the score's board";
  status("ggSubmitScoreSuccess", R"({"socialId": 7, "leaderboardId": "b2"})");
  // A score submission may be answered without a `score` object. The event then has no score, but
  // it still names its board.
  EXPECT_FALSE(only<LeaderboardScoreEvent>()->score());
  EXPECT_EQ(only<LeaderboardScoreEvent>()->leaderboardId(), "b2") << "no score: the data's board";
}

// A single code reports the token whether or not there is one, so the event works out its success
// from the token itself.
TEST_F(QeSocialTest, AnIdentificationTokenIsASuccessOnlyWithATokenAndIsNeverLogged) {
  QeSocial::Init();
  status("googlePlusIdentificationToken", R"({"socialId": 6, "token": "eyJhbGciOi.secret-part"})");
  auto* ok = only<IdentificationTokenEvent>();
  ASSERT_TRUE(ok && ok->token());
  EXPECT_TRUE(ok->isSuccess());
  EXPECT_EQ(ok->token()->reveal(), "eyJhbGciOi.secret-part");
  // The printed form of an event easily ends up in a log, so it shows a mark in place of the
  // token.
  EXPECT_EQ(ok->toString().find("secret-part"), std::string::npos);
  EXPECT_NE(ok->toString().find("token=[secret]"), std::string::npos);

  // A null token is not a broken message: the event still arrives, but as a failure without a
  // token.
  status("googlePlusIdentificationToken", R"({"socialId": 6, "token": null})");
  auto* none = only<IdentificationTokenEvent>();
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->isSuccess());
  EXPECT_FALSE(none->token());

  // A broken level is an uncaught error that quotes none of it.
  status("googlePlusIdentificationToken", R"({"token": "eyJhbGciOi.secret-part)");
  // The level ends inside a string, so it cannot be parsed. No event is dispatched and the error
  // reaches the loop's hook; its text must not repeat the input, because the input holds the
  // token.
  EXPECT_TRUE(events.empty());
  ASSERT_EQ(uncaught.size(), 1u);
  EXPECT_EQ(uncaught[0].find("secret-part"), std::string::npos) << uncaught[0];
  // Comes last, so it covers the valid token as well as the broken level.
  EXPECT_FALSE(console.contains("secret-part"));
}

// A code the bridge does not know is logged and otherwise ignored, so a native half that sends
// additional codes does no harm to listeners.
TEST_F(QeSocialTest, AnUnknownCodeOrAnEmptyLevelIsHandledQuietly) {
  QeSocial::Init();
  status("somethingNew", R"({"socialId": 1})");
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(console.contains("TEST handleStatusEvent= [somethingNew]"));

  // Without a payload: events without data, records with their defaults.
  status("loginError", "");
  ASSERT_TRUE(only<LoginEvent>());
  // An empty level counts as no data, hence -1 and not the 0 that data without a code would give.
  EXPECT_EQ(only<LoginEvent>()->errorCode(), -1);
  EXPECT_FALSE(only<LoginEvent>()->errorName());
  status("getUserSuccess", "");
  // A success with an empty level still has a user, made up of defaults, so listeners need not
  // expect a missing record in this case.
  ASSERT_TRUE(only<UserEvent>() && only<UserEvent>()->user());
  EXPECT_EQ(only<UserEvent>()->user()->gender(), "unknown");
  // An empty level is not treated as malformed JSON, unlike the cut-off level in the token test,
  // which does raise an error.
  EXPECT_TRUE(uncaught.empty());
}
