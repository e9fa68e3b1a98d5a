#pragma once
// The way out of the native sign-in: a radio button (id 0) whose face is the
// social networks picture, smoothed. Unselected at first, so it shows at
// half opacity until it is selected; whoever places it listens for its
// "click".

#include <memory>

#include "toolkit/controls/radiobuttons/RadioButton.h"

namespace vorn::signin {

class SocialButton : public toolkit::RadioButton {
 public:
  SocialButton();

 protected:
  std::shared_ptr<platform::DisplayObject> create() override;
};

}  // namespace vorn::signin
