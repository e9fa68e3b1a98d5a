/*
 * Checks how the social records are read from JSON, printed for the log and written back to JSON.
 * Reading is lenient: a value of another type is converted where possible, a missing or unsuitable
 * one falls back to a default, and only text that is not JSON raises an error. Each record has two
 * outputs with different jobs, a log form that may leave out or mask fields and a JSON form that
 * carries the full content. The tests build a record with `fromObject` or `fromJSON`, then compare
 * its accessors and both forms.
 */
#include <gtest/gtest.h>

#include "bridges/qesocial/QeSocial.h"
#include "bridges/qesocial/records/QeSAchievement.h"
#include "bridges/qesocial/records/QeSAuthInfo.h"
#include "bridges/qesocial/records/QeSInvite.h"
#include "bridges/qesocial/records/QeSLeaderboard.h"
#include "bridges/qesocial/records/QeSLeaderboardScore.h"
#include "bridges/qesocial/records/QeSPost.h"
#include "bridges/qesocial/records/QeSUser.h"
#include "platform/values/Json.h"
#include "support/TestSupport.h"

using namespace vorn::bridges::qesocial;
using nlohmann::json;

namespace {
// Adds nothing of its own to `LoopTest`; the token test relies on the console it provides.
class QeSRecordsTest : public vorn::test::LoopTest {};
}  // namespace

// The log form is compared as a whole, so both the field order and the wording are fixed. Gender
// is the one absent field here that does not print as null: it defaults to `unknown`.
TEST_F(QeSRecordsTest, AUserPrintsEveryFieldInOrderWithAbsentValuesAsNull) {
  QeSUser u = QeSUser::fromObject({{"socialId", 6}, {"userId", 42}});
  EXPECT_EQ(u.toString(),
            "{QeSUser: socialId = 6; userId = 42; nick = null; fullName = null; firstName = null; lastName = null; "
            "middleName = null; displayName = null; birthDate = null; location = null; gender = unknown; "
            "avatarUrl = null}");
  EXPECT_EQ(u.userId(), "42") << "a numeric id is read as its text";
}

// The table goes through `fromJSON`, the conversions after it through `fromObject`.
TEST_F(QeSRecordsTest, UserFieldsFollowTheReadingRule) {
  struct Case {
    const char* object;
    const char* birthDate;  // nullptr: none
    const char* gender;
  };
  // A birth date given as an object is joined as day/month/year, with 0 for a part that is missing
  // or null. Parts keep their own text, so a month of `"07"` keeps its zero and the result is
  // `0/07/2001`. A plain number such as 12 is neither an object nor text and gives no date.
  const Case cases[] = {
      {R"({"gender": null})", nullptr, "unknown"},
      {R"({"gender": "female"})", nullptr, "female"},
      {R"({"birthDate": {"month": 3}})", "0/3/0", "unknown"},
      {R"({"birthDate": {"day": 5, "month": 11}})", "5/11/0", "unknown"},
      {R"({"birthDate": {"day": 1, "month": 2, "year": 1990}})", "1/2/1990", "unknown"},
      {R"({"birthDate": {"day": null, "month": "07", "year": 2001}})", "0/07/2001", "unknown"},
      // The record's own JSON form carries the date as its text.
      {R"({"birthDate": "5/11/0"})", "5/11/0", "unknown"},
      {R"({"birthDate": 12})", nullptr, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    QeSUser u = QeSUser::fromJSON(c.object);
    if (c.birthDate)
      EXPECT_EQ(u.birthDate(), c.birthDate);
    else
      EXPECT_FALSE(u.birthDate());
    EXPECT_EQ(u.gender(), c.gender);
  }
  // Unknown keys are ignored; values are converted to the field's type.
  QeSUser u = QeSUser::fromObject({{"socialId", "6"}, {"nick", true}, {"level", 9}, {"fullName", 2.5}});
  // Numeric text is accepted for a number, and a boolean or a fraction becomes text in a string
  // field.
  EXPECT_EQ(u.socialId(), 6);
  EXPECT_EQ(u.nick(), "true");
  EXPECT_EQ(u.fullName(), "2.5");
  // Text that is no number gives 0, the same value as a missing id.
  EXPECT_EQ(QeSUser::fromObject({{"socialId", "six"}}).socialId(), 0);
  // 4294967302 is 2^32 + 6, so keeping the low 32 bits leaves 6.
  EXPECT_EQ(QeSUser::fromObject({{"socialId", 4294967302.0}}).socialId(), 6) << "wrapped into 32 bits";
  EXPECT_EQ(QeSUser::fromObject(json::array()).gender(), "unknown") << "not an object: every default";
  // Malformed text is the one input here that throws. Values of the wrong type never do, so
  // callers of `fromJSON` need to handle this error alone.
  EXPECT_THROW(QeSUser::fromJSON("{nope"), vorn::platform::JsonError);
}

// The date starts as an object and is written as the text `5/11/1990`, so reading it back depends
// on the rule that accepts a date as text.
TEST_F(QeSRecordsTest, AUserSurvivesItsJsonForm) {
  QeSUser u = QeSUser::fromObject({{"socialId", 6},
                                   {"userId", "u1"},
                                   {"nick", "Vorn"},
                                   {"birthDate", {{"day", 5}, {"month", 11}, {"year", 1990}}},
                                   {"gender", "male"},
                                   {"avatarUrl", "https://a/1.png"}});
  QeSUser back = QeSocial::UserFromJSON(QeSocial::UserToJSON(u));
  // Comparing the log forms covers all twelve fields at once, including the absent ones.
  EXPECT_EQ(back.toString(), u.toString());
  json j = json::parse(u.toJSON());
  // Absent fields are written as null and not dropped, so the key count stays at twelve however
  // few were set.
  EXPECT_EQ(j.size(), 12u);
  EXPECT_EQ(j["birthDate"], "5/11/1990");
  EXPECT_TRUE(j["location"].is_null());
}

// Both records have fields that their log form omits but their JSON form must send.
TEST_F(QeSRecordsTest, PostsAndInvitationsPrintTheirListedFields) {
  QeSPost p = QeSocial::PostFromJSON(R"({"socialId": 1, "postId": "p9", "message": "hi", "image": "data:x"})");
  p.link = "https://vornzone.example";
  EXPECT_EQ(p.toString(),
            "{QeSPost: socialId = 1; postId = p9; message = hi; name = null; caption = null; description = null; "
            "link = https://vornzone.example; imageURL = null}");
  json pj = json::parse(QeSocial::PostToJSON(p));
  EXPECT_EQ(pj["image"], "data:x") << "sent although its log form leaves it out";
  EXPECT_EQ(pj["postId"], "p9");
  // Eight printed fields plus `image`.
  EXPECT_EQ(pj.size(), 9u);

  QeSInvite none = QeSocial::InviteFromJSON(R"({"socialId": 5, "inviteId": "i1"})");
  // A missing list reads as empty, never as null, and prints as `[]`.
  EXPECT_TRUE(none.invitedUserIds().empty());
  EXPECT_EQ(none.toString(), "{QeSInvite: socialId = 5; inviteId = i1; message = null; data = null; invitedUserIds = []}");
  QeSInvite some = QeSInvite::fromObject(
      {{"invitedUserIds", {10, "u2"}}, {"userIdsToInvite", "not a list"}, {"frictionless", "true"}});
  // Ids keep their JSON type: 10 stays a number beside the text `u2`. The text given for
  // `userIdsToInvite` is not a list and reads as an empty one, while the text `"true"` does
  // convert to a boolean.
  EXPECT_TRUE(some.toString().ends_with(R"(invitedUserIds = [10,"u2"]})")) << some.toString();
  EXPECT_TRUE(some.userIdsToInvite.empty());
  EXPECT_TRUE(some.frictionless);
  some.message = "join";
  some.userIdsToInvite = {"a", "b"};
  json ij = json::parse(QeSocial::InviteToJSON(some));
  // Both sides are parsed before comparing, so key order does not matter. The unset `socialId`
  // goes out as 0 and the unset `inviteId` as null.
  EXPECT_EQ(ij, json::parse(R"({"socialId":0,"inviteId":null,"message":"join","data":null,
                               "invitedUserIds":[10,"u2"],"userIdsToInvite":["a","b"],"frictionless":true})"));
}

// A rank of 3.0 prints as `3`, without a fraction, yet the text `"2.5"` reads as 2.5, so the field
// must not be narrowed to an integer.
TEST_F(QeSRecordsTest, GamesRecordsReadNumbersAsNumbers) {
  QeSLeaderboardScore s = QeSLeaderboardScore::fromJSON(
      R"({"leaderboardId": "b1", "rank": 3.0, "rawScore": 150, "displayRank": "3rd", "displayScore": "150 pts", "playerId": "p"})");
  EXPECT_EQ(s.rank(), 3);
  EXPECT_EQ(s.rawScore(), 150);
  EXPECT_EQ(s.toString(),
            "{QeSLeaderboardScore: leaderboardId = b1; rank = 3; displayRank = 3rd; rawScore = 150; "
            "displayScore = 150 pts; playerId = p}");
  EXPECT_EQ(QeSLeaderboardScore::fromObject({{"rank", "2.5"}}).rank(), 2.5);

  // The number 1 is accepted as true for a boolean field.
  QeSLeaderboard b = QeSLeaderboard::fromObject({{"leaderboardId", "b1"}, {"name", "Best"}, {"isAscending", 1}});
  EXPECT_EQ(b.toString(), "{QeSLeaderboard: leaderboardId = b1; name = Best; isAscending = true}");

  QeSAchievement a = QeSAchievement::fromJSON(
      R"({"achievementId": "a1", "completionPercent": 50, "currentSteps": 5, "totalSteps": 10, "isIncremental": true, "state": 1})");
  // Fields print in the record's own order, not in the order of the input.
  EXPECT_EQ(a.toString(),
            "{QeSAchievement: achievementId = a1; completionPercent = 50; currentSteps = 5; description = null; "
            "isIncremental = true; name = null; state = 1; totalSteps = 10}");
  // These values are compared with numbers in the native half's data, so changing a constant
  // changes how its answers are understood.
  EXPECT_EQ(a.state(), QeSAchievement::STATE_REVEALED);
  EXPECT_EQ(QeSLeaderboardScore::TIME_SPAN_WEEKLY, 1);
  EXPECT_EQ(QeSLeaderboardScore::COLLECTION_SOCIAL, 1);
  EXPECT_EQ(QeSLeaderboard::STATE_HIDDEN, 2);
}

// Tokens are held in a wrapper that gives up its text only through `reveal()`. The JSON form still
// contains them in clear because it is meant to be passed on, so it must not be logged.
TEST_F(QeSRecordsTest, AuthInfoTokensNeverReachTheLog) {
  QeSAuthInfo a = QeSAuthInfo::fromJSON(
      R"({"socialId": 2, "accessToken": "AT-9f8e7d", "tokenSecret": "TS-1a2b3c", "expirationDate": 1893456000})");
  ASSERT_TRUE(a.accessToken());
  EXPECT_EQ(a.accessToken()->reveal(), "AT-9f8e7d");
  EXPECT_EQ(a.tokenSecret()->reveal(), "TS-1a2b3c");
  EXPECT_EQ(a.expirationDate(), 1893456000);
  json j = json::parse(a.toJSON());
  EXPECT_EQ(j["accessToken"], "AT-9f8e7d") << "handed on in clear";
  EXPECT_EQ(a.safeText(),
            "{QeSAuthInfo: socialId = 2; accessToken = [secret]; tokenSecret = [secret]; expirationDate = 1893456000}");
  // Checked after reading, writing and printing, so a leak from any of the three would show.
  EXPECT_FALSE(console.contains("AT-9f8e7d"));
  EXPECT_FALSE(console.contains("TS-1a2b3c"));
  // Proves that the read was logged at all; without it, the two checks above would also pass on a
  // silent console.
  EXPECT_TRUE(console.contains("[QeSocial] QeSAuthInfo.fromJSON"));
  QeSAuthInfo empty = QeSAuthInfo::fromObject(json::object());
  EXPECT_FALSE(empty.accessToken());
  EXPECT_EQ(empty.socialId(), 0);
}
