#pragma once
// The core of the social bridge: the application's half of the makers'
// native social extension ("com.tevo.QeSocial"). Init() opens the native
// context and tells the native half to start ("QES_init"); the
// application's activation, deactivation and start from a notification are
// forwarded; every status event of the native half becomes a typed event of
// the bridge (table in QeSocial.cpp), dispatched synchronously to the
// subscribers of its type. The network facades (QeSGooglePlus, QeSFacebook,
// ...) send their calls through the same context.
//
// All class-wide: one bridge per process, opened by the entry at start and
// never closed by the launcher (dispose() is there for a full restart and
// for tests). Without a native half on the device the bridge still counts
// as open, says so in the log, and calls answer null.
//
// No token reaches a log: events and records print their tokens masked.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridges/qesocial/records/QeSInvite.h"
#include "bridges/qesocial/records/QeSPost.h"
#include "bridges/qesocial/records/QeSUser.h"
#include "platform/events/EventDispatcher.h"

namespace vorn::platform {
class ExtensionContext;
}

namespace vorn::bridges::qesocial {

class QeSocial {
 public:
  QeSocial() = delete;

  static constexpr const char* EXTENSION_ID = "com.tevo.QeSocial";

  static constexpr const char* EVENT_LOGIN = "qes_login";
  static constexpr const char* EVENT_CURRENT_USER = "qes_currentUser";
  static constexpr const char* EVENT_FRIENDS_IDS = "qes_friendsIds";
  static constexpr const char* EVENT_USER_LIST = "qes_user_list";
  static constexpr const char* EVENT_USER = "qes_user";
  static constexpr const char* EVENT_POST = "qes_post";
  static constexpr const char* EVENT_POST_DIALOG = "qes_post_dialog";
  static constexpr const char* EVENT_INVITE = "qes_invite";
  static constexpr const char* EVENT_TWITTER_FOLLOWERS = "qes_twitter_followers";
  static constexpr const char* EVENT_TWITTER_FOLLOWINGS = "qes_twitter_followings";
  static constexpr const char* EVENT_GOOGLE_IS_LOGGED_IN = "qes_google_is_logged_in";
  static constexpr const char* EVENT_GOOGLE_PLUS_ID_TOKEN = "qes_google_plus_id_token";
  static constexpr const char* EVENT_GAMES_ACHIEVEMENT_LIST = "qes_games_get_achievement_list";
  static constexpr const char* EVENT_GAMES_SHOW_ACHIEVEMENTS = "qes_games_show_achievements";
  static constexpr const char* EVENT_GAMES_ACHIEVEMENT = "qes_games_achievement";
  static constexpr const char* EVENT_GAMES_LEADERBOARD_LIST = "qes_games_get_leaderboard_list";
  static constexpr const char* EVENT_GAMES_SHOW_LEADERBOARDS = "qes_games_show_leaderboards";
  static constexpr const char* EVENT_GAMES_SHOW_LEADERBOARD = "qes_games_show_leaderboard";
  static constexpr const char* EVENT_GAMES_SUBMIT_SCORE = "qes_games_submit_score";
  static constexpr const char* EVENT_GAMES_GET_SCORE = "qes_games_get_score";

  // Opens the bridge once; again only after dispose().
  static void Init();
  static bool initialised();
  static void setDebug(bool value);

  // Subscribers register with the bridge, by event type. With E the handler
  // receives its event as that type (UserEvent, IdentificationTokenEvent...).
  static platform::ListenerId addEventListener(const std::string& type, platform::Listener listener);
  static bool removeEventListener(platform::ListenerId id);
  template <class E = platform::Event, class F>
  [[nodiscard]] static platform::ListenerHandle listen(const std::string& type, F&& handler) {
    return dispatcher().listen<E>(type, std::forward<F>(handler));
  }

  static std::string PostToJSON(const QeSPost& post);
  static std::string InviteToJSON(const QeSInvite& invite);
  static std::string UserToJSON(const QeSUser& user);
  // Throw platform::JsonError for text that is not JSON.
  static QeSPost PostFromJSON(std::string_view text);
  static QeSInvite InviteFromJSON(std::string_view text);
  static QeSUser UserFromJSON(std::string_view text);

  // Releases the context and returns to the closed state; life-cycle events
  // are no longer forwarded. Subscribers stay.
  static void dispose();

  // What one status event of the native half does: decodes the level (JSON
  // text, or empty for no data) and dispatches the code's event. A level
  // that is not JSON throws platform::JsonError (an uncaught error on the
  // loop) and nothing is dispatched; an unknown code only writes
  // "TEST handleStatusEvent= [code]" to the debug console.
  static void handleStatus(const std::string& code, const std::string& level);

  // --- For the facades of the bridge.
  static std::shared_ptr<platform::ExtensionContext> extensionContext();
  // One native call; null when there is no context to call.
  static nlohmann::json call(const std::string& name, const std::vector<nlohmann::json>& args = {});

 private:
  static platform::EventDispatcher& dispatcher();
};

}  // namespace vorn::bridges::qesocial
