#pragma once
// The character creation form: on a translucent white panel of 607 x 510
// units the nickname input (top left), the server choice (top right), the
// factions under the nickname, the avatars under the server, the Play
// button near the bottom and the rules line under it. The pieces are made
// when the form first joins the screen.
//
// Play sends a CreateEvent "create" with the choices when the nickname is
// known to be free and the rules are accepted; otherwise nothing is sent or
// shown (the debug console gets "Не все данные верны"). The nickname
// input's CheckNickEvent "check" bubbles through the form to its owner.

#include <memory>
#include <string>

#include "platform/bundles/BundleManager.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/events/ListenerGroup.h"
#include "signin/accaunt/PlayButton.h"
#include "signin/create/AvatarGroup.h"
#include "signin/create/FractionGroup.h"
#include "signin/create/InputNameGroup.h"
#include "signin/create/RulesView.h"
#include "signin/create/ServerGroup.h"

namespace vorn::signin {

class CreateView : public platform::Sprite {
 public:
  static constexpr double WIDTH = 607;
  static constexpr double HEIGHT = 510;
  static constexpr const char* NOT_READY = "Не все данные верны";

  // publicWebHost: where the rules pages live (see RulesView).
  explicit CreateView(std::string publicWebHost,
                      platform::BundleManager& bundles = platform::BundleManager::instance());
  ~CreateView() override;

  // Null until the form has been on the screen, and after dispose().
  const std::shared_ptr<platform::Shape>& panel() const { return panel_; }
  const std::shared_ptr<InputNameGroup>& nameGroup() const { return name_; }
  const std::shared_ptr<ServerGroup>& serverGroup() const { return server_; }
  const std::shared_ptr<FractionGroup>& fractionGroup() const { return fraction_; }
  const std::shared_ptr<AvatarGroup>& avatarGroup() const { return avatar_; }
  const std::shared_ptr<PlayButton>& playButton() const { return play_; }
  const std::shared_ptr<RulesView>& rulesView() const { return rules_; }

  // Removes and disposes of every piece; a second call does nothing.
  void dispose();

 private:
  void build();
  void playHandler();

  std::string publicWebHost_;
  platform::BundleManager& bundles_;
  bool built_ = false;
  bool disposed_ = false;
  std::shared_ptr<platform::Shape> panel_;
  std::shared_ptr<InputNameGroup> name_;
  std::shared_ptr<ServerGroup> server_;
  std::shared_ptr<FractionGroup> fraction_;
  std::shared_ptr<AvatarGroup> avatar_;
  std::shared_ptr<PlayButton> play_;
  std::shared_ptr<RulesView> rules_;
  platform::ListenerGroup listeners_;
};

}  // namespace vorn::signin
