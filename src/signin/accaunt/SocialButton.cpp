/*
 * Draws its picture while being constructed, so an owner can read its size before placing it.
 */
#include "signin/accaunt/SocialButton.h"

#include "signin/accaunt/AccauntPictures.h"

namespace vorn::signin {

SocialButton::SocialButton() : RadioButton(0) {
  buttonMode = true;
  draw();
  setSelected(false);
}

std::shared_ptr<platform::DisplayObject> SocialButton::create() { return AccauntPictures::SocialNetworks(); }

}  // namespace vorn::signin
