#include "signin/create/FractionButton.h"

#include <string>

#include "platform/display/GlowFilter.h"
#include "signin/create/CreatePictures.h"

namespace vorn::signin {

// Named by index ("fraction0", "fraction1") so an input script can choose one.
FractionButton::FractionButton(std::uint32_t id) : RadioButton(id) {
  buttonMode = true;
  setName("fraction" + std::to_string(id));
}

std::shared_ptr<platform::DisplayObject> FractionButton::create() {
  return CreatePictures::fraction(static_cast<int>(id()) + 1);
}

void FractionButton::drawSelect() {
  RadioButton::drawSelect();
  setFilters({std::make_shared<platform::GlowFilter>(0xFF8A1E, 0.9, 10, 10, 2, 2)});
}

void FractionButton::drawUnselect() {
  RadioButton::drawUnselect();
  setFilters({});
}

}  // namespace vorn::signin
