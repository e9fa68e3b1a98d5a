/*
 * Places the portraits by index as the base group asks for them, then adds the caption and picks
 * one.
 */
#include "signin/create/AvatarGroup.h"

#include "signin/create/AvatarButton.h"
#include "signin/create/CreatePictures.h"
#include "signin/create/FormCaption.h"

namespace vorn::signin {

AvatarGroup::AvatarGroup() : RadioButtonGroup(COUNT) {}

std::shared_ptr<toolkit::RadioButton> AvatarGroup::createButton(std::uint32_t index) {
  auto button = std::make_shared<AvatarButton>(index);
  // Whole division gives the column and the remainder the row: index 4 lands in column 1, row 1.
  button->setX((CreatePictures::AVATAR_SIZE + COLUMN_GAP) * (index / 3));
  button->setY(CAPTION_HEIGHT + (CreatePictures::AVATAR_SIZE + ROW_GAP) * (index % 3));
  return button;
}

void AvatarGroup::build() {
  RadioButtonGroup::build();
  caption_ = formCaption(CAPTION);
  addChild(caption_);
  selectRandom();
}

}  // namespace vorn::signin
