/*
 * Builds the input's box when the skin is drawn and lets go of it when the skin is cleared; the
 * constructor ties the focus states to filters.
 */
#include "toolkit/skins/TextInputSkin.h"

#include "toolkit/control/UITextInput.h"
#include "toolkit/styles/ColorStyles.h"
#include "toolkit/utils/DrawUtils.h"

namespace vorn::toolkit {

TextInputSkin::TextInputSkin(platform::BundleManager& bundles) : UIControlInteractable(bundles) {
  setStatesProperty(UITextInput::FOCUS_IN, "filters", ColorStyles::BUTTON_OVER);
  setStatesProperty(UITextInput::FOCUS_OUT, "filters", ColorStyles::FilterList{});
}

bool TextInputSkin::draw() {
  if (!UIControlInteractable::draw()) return false;
  auto* input = dynamic_cast<UITextInput*>(parent());
  // With any other parent the skin counts as drawn but has no box.
  if (!input) return true;
  background_ = DrawUtils::drawBulgedInRect(int(input->width()), int(input->height()));
  addChild(background_);
  if (auto field = input->getChildByName(UITextInput::FIELD_NAME)) {
    field->setX(FIELD_X);
    field->setY(FIELD_Y);
    field->setWidth(input->width() - 2 * FIELD_X);
    field->setHeight(input->height() - 2 * FIELD_Y);
  }
  return true;
}

bool TextInputSkin::clear() {
  if (background_) {
    // A box that has since moved to another parent stays there; the skin gives up just its own
    // reference.
    if (background_->parent() == this) removeChild(background_);
    background_.reset();
  }
  return UIControlInteractable::clear();
}

}  // namespace vorn::toolkit
