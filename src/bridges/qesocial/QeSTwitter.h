/*
 * Binds the shared operations to Twitter's id and adds its settings and two id requests.
 */
#pragma once
// Twitter, with its followers and followings.

#include <string>

#include "bridges/qesocial/QeSSocialFacade.h"
#include "bridges/qesocial/QeSocialNetwork.h"

namespace vorn::bridges::qesocial {

class QeSTwitter : public QeSSocialFacade<QeSocialNetwork::TWITTER> {
 public:
  // The three settings take places 1 to 3 after the id, exactly the places QeSocial::Init() keeps
  // out of the call log.
  static void setParams(const std::string& consumerKey, const std::string& consumerSecret,
                        const std::string& callbackAddress) {
    QeSBaseSocnet::setParams(socialId, {consumerKey, consumerSecret, callbackAddress});
  }
  static void getFollowersIds();   // later: "qes_twitter_followers"
  static void getFollowingsIds();  // later: "qes_twitter_followings"
};

}  // namespace vorn::bridges::qesocial
