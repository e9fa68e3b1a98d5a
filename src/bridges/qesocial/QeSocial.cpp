/*
 * Keeps the one native context of the bridge and moves traffic both ways through it. Outgoing
 * calls from the facades pass through call, which answers null without a usable context. Incoming
 * status events reach handleStatus, which looks the code up in a table of builders, decodes the
 * level and dispatches the built event to subscribers. Init() must come before any call that
 * should reach the native half; dispose() undoes it. The context, the flag and the bridge's own
 * listeners live in State, while the dispatcher stands apart and outlasts a dispose().
 */
#include "bridges/qesocial/QeSocial.h"

#include <functional>
#include <map>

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
#include "bridges/qesocial/records/QeSAchievement.h"
#include "bridges/qesocial/records/QeSLeaderboard.h"
#include "bridges/qesocial/records/QeSLeaderboardScore.h"
#include "bridges/qesocial/utils/QeSValues.h"
#include "core/Tracer.h"
#include "platform/app/Application.h"
#include "platform/events/ListenerGroup.h"
#include "platform/log/DebugConsole.h"
#include "platform/native/ExtensionContext.h"

namespace vorn::bridges::qesocial {

using nlohmann::json;
using platform::Event;

namespace {

// initialised may be true while context is null: that is the state after Init() on a device
// without the extension.
struct State {
  bool initialised = false;
  std::shared_ptr<platform::ExtensionContext> context;
  platform::ListenerGroup listeners;
};

State& state() {
  static State s;
  return s;
}

void debugLine(const std::string& text) { platform::DebugConsole::write("[QeSocial] " + text); }

// The level's record. An empty level (the native side sends a payload
// with every code, but a half may not) reads as an empty object: the
// record's defaults.
template <class Record>
Record recordFromLevel(const std::string& level) {
  // Parses the raw level, not the decoded data, because the records read themselves from text.
  return level.empty() ? Record::fromObject(json::object()) : Record::fromJSON(level);
}

// Gives one record per element, in order: {"users": [a, b]} yields two. Null data, a missing key
// or a value that is not a list yields an empty vector, so a success event can carry no records.
template <class Record>
std::vector<Record> listFrom(const json& data, const char* key) {
  std::vector<Record> out;
  if (!data.is_object()) return out;
  auto it = data.find(key);
  if (it == data.end() || !it->is_array()) return out;
  out.reserve(it->size());
  for (const auto& element : *it) out.push_back(Record::fromObject(element));
  return out;
}

using Build = std::function<std::unique_ptr<Event>(const json& data, const std::string& level)>;

// Returns the event as the base type, which is what a Build hands to the dispatcher.
template <class E, class... Args>
std::unique_ptr<Event> make(Args&&... args) {
  return std::make_unique<E>(std::forward<Args>(args)...);
}

// Maps each native status code to the builder of its event. Success and error codes of one request
// mostly share an event type and differ in the flag or record given to the constructor. A new
// native code needs an entry here, or handleStatus drops it.
std::map<std::string, Build> buildTable() {
  std::map<std::string, Build> t;
  // The outer lambda is a factory that runs once; the builder it returns lives in the table, so it
  // must capture ok by value.
  auto login = [](bool ok) { return [ok](const json& d, const std::string&) { return make<LoginEvent>(ok, d); }; };
  t["loginSuccess"] = login(true);
  t["loginError"] = login(false);

  // The builders keep only the pointer, so type must outlive the table; the EVENT_ constants are
  // literals and do.
  auto userOk = [](const char* type) {
    return [type](const json&, const std::string& level) { return make<UserEvent>(type, recordFromLevel<QeSUser>(level)); };
  };
  auto userError = [](const char* type) {
    return [type](const json& d, const std::string&) { return make<UserEvent>(type, false, d); };
  };
  t["getCurrentUserSuccess"] = userOk(QeSocial::EVENT_CURRENT_USER);
  t["getCurrentUserError"] = userError(QeSocial::EVENT_CURRENT_USER);
  t["getUserSuccess"] = userOk(QeSocial::EVENT_USER);
  t["getUserError"] = userError(QeSocial::EVENT_USER);

  auto ids = [](const char* type, bool ok) {
    return [type, ok](const json& d, const std::string&) { return make<UserIdsEvent>(type, ok, d); };
  };
  t["getFriendsIdsSuccess"] = ids(QeSocial::EVENT_FRIENDS_IDS, true);
  t["getFriendsIdsError"] = ids(QeSocial::EVENT_FRIENDS_IDS, false);
  t["twitterGetFollowersIdsSuccess"] = ids(QeSocial::EVENT_TWITTER_FOLLOWERS, true);
  t["twitterGetFollowersIdsError"] = ids(QeSocial::EVENT_TWITTER_FOLLOWERS, false);
  t["twitterGetFollowingsIdsSuccess"] = ids(QeSocial::EVENT_TWITTER_FOLLOWINGS, true);
  t["twitterGetFollowingsIdsError"] = ids(QeSocial::EVENT_TWITTER_FOLLOWINGS, false);

  t["getUsersSuccess"] = [](const json& d, const std::string&) {
    return make<UserListEvent>(true, listFrom<QeSUser>(d, "users"), d);
  };
  t["getUsersError"] = [](const json& d, const std::string&) {
    return make<UserListEvent>(false, std::vector<QeSUser>{}, d);
  };

  auto postOk = [](bool dialog) {
    return [dialog](const json&, const std::string& level) {
      return make<PostEvent>(dialog, recordFromLevel<QeSPost>(level));
    };
  };
  auto postError = [](bool dialog) {
    return [dialog](const json& d, const std::string&) { return make<PostEvent>(dialog, false, d); };
  };
  // Own wall and user wall build the same event, so a subscriber cannot tell from its type which
  // one was posted on.
  t["postOnWallSuccess"] = postOk(false);
  t["postOnUserWallSuccess"] = postOk(false);
  t["postOnWallError"] = postError(false);
  t["postOnUserWallError"] = postError(false);
  t["postOnWallDialogSuccess"] = postOk(true);
  t["postOnWallDialogError"] = postError(true);

  t["inviteSuccess"] = [](const json&, const std::string& level) {
    return make<InviteEvent>(recordFromLevel<QeSInvite>(level));
  };
  t["inviteError"] = [](const json& d, const std::string&) { return make<InviteEvent>(false, d); };

  // These two codes have no success and error pair; the event is built from the data alone.
  t["googleIsLoggedIn"] = [](const json& d, const std::string&) { return make<IsLoggedInEvent>(d); };
  t["googlePlusIdentificationToken"] = [](const json& d, const std::string&) {
    return make<IdentificationTokenEvent>(d);
  };

  // Google Play Games ("gg") and Game Center ("gc") answer alike.
  auto both = [&t](const std::string& suffix, Build b) {
    // Copy first, move second: the other way round the second entry would get an emptied function.
    // "GetScoreSuccess" becomes ggGetScoreSuccess and ggGetScoreSuccess's twin gcGetScoreSuccess.
    t["gg" + suffix] = b;
    t["gc" + suffix] = std::move(b);
  };
  both("AchievementListSuccess", [](const json& d, const std::string&) {
    return make<AchievementListEvent>(true, listFrom<QeSAchievement>(d, "achievements"), d);
  });
  both("AchievementListError", [](const json& d, const std::string&) {
    return make<AchievementListEvent>(false, std::vector<QeSAchievement>{}, d);
  });
  both("AchievementSuccess", [](const json& d, const std::string&) { return make<AchievementEvent>(true, d); });
  both("AchievementError", [](const json& d, const std::string&) { return make<AchievementEvent>(false, d); });
  both("LeaderboardListSuccess", [](const json& d, const std::string&) {
    return make<LeaderboardListEvent>(true, listFrom<QeSLeaderboard>(d, "leaderboards"), d);
  });
  both("LeaderboardListError", [](const json& d, const std::string&) {
    return make<LeaderboardListEvent>(false, std::vector<QeSLeaderboard>{}, d);
  });
  // Submitting yields no score record, so both outcomes pass none and leave the details to the
  // data.
  both("SubmitScoreSuccess", [](const json& d, const std::string&) {
    return make<LeaderboardScoreEvent>(QeSocial::EVENT_GAMES_SUBMIT_SCORE, true, std::nullopt, d);
  });
  both("SubmitScoreError", [](const json& d, const std::string&) {
    return make<LeaderboardScoreEvent>(QeSocial::EVENT_GAMES_SUBMIT_SCORE, false, std::nullopt, d);
  });
  both("GetScoreSuccess", [](const json& d, const std::string&) {
    std::optional<QeSLeaderboardScore> score;
    // A missing score, or one that is not an object, leaves the record empty, yet the event still
    // reports success; subscribers must check for the record.
    if (const json* s = QeSValues::find(d, "score"); s && s->is_object()) score = QeSLeaderboardScore::fromObject(*s);
    return make<LeaderboardScoreEvent>(QeSocial::EVENT_GAMES_GET_SCORE, true, std::move(score), d);
  });
  both("GetScoreError", [](const json& d, const std::string&) {
    return make<LeaderboardScoreEvent>(QeSocial::EVENT_GAMES_GET_SCORE, false, std::nullopt, d);
  });
  // Only Google Play Games reports a failure to show its lists.
  t["ggShowAchievementsError"] = [](const json& d, const std::string&) {
    return make<QeSocialEvent>(QeSocial::EVENT_GAMES_SHOW_ACHIEVEMENTS, false, d);
  };
  t["ggShowLeaderboardsError"] = [](const json& d, const std::string&) {
    return make<QeSocialEvent>(QeSocial::EVENT_GAMES_SHOW_LEADERBOARDS, false, d);
  };
  t["ggShowLeaderboardError"] = [](const json& d, const std::string&) {
    return make<QeSocialEvent>(QeSocial::EVENT_GAMES_SHOW_LEADERBOARD, false, d);
  };
  return t;
}

// Built on first use and constant afterwards, so references into it stay valid for the life of the
// process.
const std::map<std::string, Build>& table() {
  static const std::map<std::string, Build> t = buildTable();
  return t;
}

// Forwards the application's life cycle to the native half. The listeners go into the State group,
// so dispose() detaches them together with the status listener.
void listenToTheApplication() {
  auto& app = platform::Application::instance();
  auto& group = state().listeners;
  group.listen(app, Event::ACTIVATE, [](Event& e) {
    QeSocial::call("QES_onActivate");
    debugLine("onActivate " + e.toString());
  });
  group.listen(app, Event::DEACTIVATE, [](Event& e) {
    QeSocial::call("QES_onDeactivate");
    debugLine("onDeactivate " + e.toString());
  });
  group.listen<platform::InvokeEvent>(app, platform::InvokeEvent::INVOKE, [](platform::InvokeEvent& e) {
    if (e.reason != "notification") return;
    // Only the first argument is forwarded. An empty list, a list starting with null or a value
    // that is not a list all end as an empty object, so the native side gets an object's text in
    // these cases.
    json first = e.arguments.is_array() && !e.arguments.empty() ? e.arguments[0] : json();
    if (first.is_null()) first = json::object();
    QeSocial::call("QES_RunWithPush", {QeSValues::encode(first)});
  });
}

}  // namespace

// Kept outside State so that subscribers can register before Init() and remain after dispose().
platform::EventDispatcher& QeSocial::dispatcher() {
  static platform::EventDispatcher d;
  return d;
}

void QeSocial::Init() {
  debugLine("QeSocial()");
  State& s = state();
  if (s.initialised) return;
  // Set before the context is sought and left set if none is found, so later calls do not search
  // again until dispose() clears it.
  s.initialised = true;
  // Tokens travel in status levels and in answers; a recording of the
  // session must not carry them.
  for (const char* key : {"token", "accessToken", "tokenSecret"})
    platform::ExtensionContext::redactKeyInCallLog(EXTENSION_ID, key);
  // So do a network's keys and secrets, whichever place its settings give them.
  for (std::size_t i = 1; i <= 3; ++i) platform::ExtensionContext::redactInCallLog(EXTENSION_ID, "QES_setParams", i);
  // The redaction rules above come first, so they already hold for the first call through this
  // context. Their places 1 to 3 match the settings after the id; a network with a fourth setting
  // would need the range widened.
  s.context = platform::ExtensionContext::createExtensionContext(EXTENSION_ID);
  if (!s.context) {
    core::Tracer::add("QeSocial.Init: the social extension is not present on this device");
  } else {
    // Subscribed before QES_init is sent, so a status raised during the native start is not
    // missed.
    s.listeners.listen<platform::StatusEvent>(*s.context, platform::StatusEvent::STATUS,
                                              [](platform::StatusEvent& e) { handleStatus(e.code, e.level); });
  }
  // Without a context this only writes a log line, and so do the forwarded life-cycle calls.
  call("QES_init");
  listenToTheApplication();
}

bool QeSocial::initialised() { return state().initialised; }

// The value is not stored: sent before Init() it is lost, and it is not repeated after a dispose()
// and a new Init().
void QeSocial::setDebug(bool value) {
  debugLine(std::string("setDebug ") + (value ? "true" : "false"));
  call("QES_setDebug", {value});
}

platform::ListenerId QeSocial::addEventListener(const std::string& type, platform::Listener listener) {
  return dispatcher().addEventListener(type, std::move(listener));
}

bool QeSocial::removeEventListener(platform::ListenerId id) { return dispatcher().removeEventListener(id); }

// These six only convert between records and text and work without Init().
std::string QeSocial::PostToJSON(const QeSPost& post) { return post.toJSON(); }
std::string QeSocial::InviteToJSON(const QeSInvite& invite) { return invite.toJSON(); }
std::string QeSocial::UserToJSON(const QeSUser& user) { return user.toJSON(); }
QeSPost QeSocial::PostFromJSON(std::string_view text) { return QeSPost::fromJSON(text); }
QeSInvite QeSocial::InviteFromJSON(std::string_view text) { return QeSInvite::fromJSON(text); }
QeSUser QeSocial::UserFromJSON(std::string_view text) { return QeSUser::fromJSON(text); }

void QeSocial::dispose() {
  State& s = state();
  // Listeners go first, so no status raised while the context closes reaches handleStatus.
  s.listeners.reset();
  if (s.context) s.context->dispose();
  s.context.reset();
  s.initialised = false;
}

void QeSocial::handleStatus(const std::string& code, const std::string& level) {
  // The lookup precedes decoding, so an unknown code never throws, whatever its level holds.
  auto it = table().find(code);
  if (it == table().end()) {
    platform::DebugConsole::write("TEST handleStatusEvent= [" + code + "]");
    return;
  }
  // The level is never written out: some carry tokens.
  json data;
  // With an empty level data stays null, and the builders must accept that.
  if (!level.empty()) data = QeSValues::decode(level);
  // For example, getUsersSuccess with two entries under "users" builds a UserListEvent with two
  // records and the whole data beside them.
  std::unique_ptr<Event> event = it->second(data, level);
  // The event is destroyed when this method returns, so a listener must copy what it wants to
  // keep.
  dispatcher().dispatchEvent(*event);
}

std::shared_ptr<platform::ExtensionContext> QeSocial::extensionContext() { return state().context; }

json QeSocial::call(const std::string& name, const std::vector<json>& args) {
  State& s = state();
  // extensionContext() hands out the shared pointer, so the context may have been disposed
  // elsewhere while State still holds it.
  if (!s.context || s.context->disposed()) {
    debugLine("no social extension to call " + name);
    return nullptr;
  }
  return s.context->call(name, args);
}

}  // namespace vorn::bridges::qesocial
