/*
 * Sets the banners in a row below the caption and picks one at random, so the form starts with a
 * faction chosen.
 */
#include "signin/create/FractionGroup.h"

#include "signin/create/CreatePictures.h"
#include "signin/create/FormCaption.h"
#include "signin/create/FractionButton.h"

namespace vorn::signin {

FractionGroup::FractionGroup() : RadioButtonGroup(COUNT) {}

std::shared_ptr<toolkit::RadioButton> FractionGroup::createButton(std::uint32_t index) {
  auto button = std::make_shared<FractionButton>(index);
  // Banner 0 sits at x 0, banner 1 at 172 + 12 = 184.
  button->setX((CreatePictures::FRACTION_WIDTH + GAP) * index);
  button->setY(CAPTION_HEIGHT);
  return button;
}

void FractionGroup::build() {
  RadioButtonGroup::build();
  caption_ = formCaption(CAPTION);
  addChild(caption_);
  selectRandom();
}

}  // namespace vorn::signin
