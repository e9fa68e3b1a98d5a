/*
 * Requests the two Twitter id lists, sending only the network id; the lists come back later as
 * UserIdsEvent, told apart by event type.
 */
#include "bridges/qesocial/QeSTwitter.h"

#include "bridges/qesocial/QeSocial.h"
#include "platform/log/DebugConsole.h"

namespace vorn::bridges::qesocial {

void QeSTwitter::getFollowersIds() {
  platform::DebugConsole::write("[QeSocial] QeSTwitter.getFollowersIds");
  QeSocial::call("QES_twitterGetFollowersIds", {socialId});
}

void QeSTwitter::getFollowingsIds() {
  platform::DebugConsole::write("[QeSocial] QeSTwitter.getFollowingsIds");
  QeSocial::call("QES_twitterGetFollowingsIds", {socialId});
}

}  // namespace vorn::bridges::qesocial
