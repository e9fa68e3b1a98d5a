#pragma once
// The account bar at the top of the character creation screen: a dark bar
// across the screen, 65 units high, with the network's icon and the
// account's name on the left and the social button on the right, over a
// soft shadow. The social button sends "cancel": the player leaves for the
// web sign-in. Built when the bar first joins the screen.

#include <memory>
#include <string>

#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/events/ListenerGroup.h"
#include "signin/accaunt/NativAccauntIcon.h"
#include "signin/accaunt/SocialButton.h"

namespace vorn::signin {

class AccauntView : public platform::Sprite {
 public:
  static constexpr const char* CANCEL = "cancel";
  static constexpr double HEIGHT = 65;

  explicit AccauntView(std::string accauntName);
  ~AccauntView() override;

  const std::string& accauntName() const { return accauntName_; }
  // Null until the bar has been on the screen, and after dispose().
  const std::shared_ptr<platform::Shape>& bar() const { return bar_; }
  const std::shared_ptr<platform::TextField>& nameLabel() const { return name_; }
  const std::shared_ptr<NativAccauntIcon>& icon() const { return icon_; }
  const std::shared_ptr<SocialButton>& socialButton() const { return socialButton_; }

  void dispose();

 private:
  void show();

  std::string accauntName_;
  std::shared_ptr<platform::Shape> bar_;
  std::shared_ptr<platform::TextField> name_;
  std::shared_ptr<NativAccauntIcon> icon_;
  std::shared_ptr<SocialButton> socialButton_;
  bool shown_ = false;
  platform::ListenerGroup listeners_;
};

}  // namespace vorn::signin
