#include "signin/create/AvatarButton.h"

#include <string>

#include "platform/display/GlowFilter.h"
#include "signin/create/CreatePictures.h"

namespace vorn::signin {

// Named by index ("avatar0" to "avatar5") so an input script can choose one.
AvatarButton::AvatarButton(std::uint32_t id) : RadioButton(id) {
  buttonMode = true;
  setName("avatar" + std::to_string(id));
}

std::shared_ptr<platform::DisplayObject> AvatarButton::create() {
  int i = static_cast<int>(id());
  return i < 3 ? CreatePictures::male(i + 1) : CreatePictures::female(i - 2);
}

void AvatarButton::drawSelect() {
  RadioButton::drawSelect();
  setFilters({std::make_shared<platform::GlowFilter>(0xFF8A1E, 0.9, 8, 8, 2, 2)});
}

void AvatarButton::drawUnselect() {
  RadioButton::drawUnselect();
  setFilters({});
}

}  // namespace vorn::signin
