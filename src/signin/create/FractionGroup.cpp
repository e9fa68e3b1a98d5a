#include "signin/create/FractionGroup.h"

#include "signin/create/CreatePictures.h"
#include "signin/create/FractionButton.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::signin {

FractionGroup::FractionGroup() : RadioButtonGroup(COUNT) {}

std::shared_ptr<toolkit::RadioButton> FractionGroup::createButton(std::uint32_t index) {
  auto button = std::make_shared<FractionButton>(index);
  button->setX((CreatePictures::FRACTION_WIDTH + GAP) * index);
  button->setY(CAPTION_HEIGHT);
  return button;
}

void FractionGroup::build() {
  RadioButtonGroup::build();
  caption_ = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(14, 0x1E1A16, true));
  caption_->setAutoSize("left");
  caption_->setText(CAPTION);
  addChild(caption_);
  selectRandom();
}

}  // namespace vorn::signin
