/*
 * Draws one list row as a filled bar with a label, and shows its selected state in one of two
 * ways. With useFilter the state is a filter on the look alone; without it, the opacity of the
 * whole button.
 */
#include "toolkit/controls/radiobuttons/ComboBoxButton.h"

#include "toolkit/styles/ColorStyles.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::toolkit {

ComboBoxButton::ComboBoxButton(std::uint32_t id, std::string text) : RadioButton(id), text_(std::move(text)) {}

std::shared_ptr<platform::DisplayObject> ComboBoxButton::create() {
  auto look = std::make_shared<platform::Sprite>();
  auto& g = look->graphics();
  g.beginFill(id() % 2 == 1 ? evenColor : oddColor);
  g.drawRect(0, 0, measureWidth, measureHeight);
  g.endFill();
  label_ = LabelHelper::createLabel(FontStyles::getDynamicOpenSans(fontSize, fontColor, false));
  label_->setAutoSize("left");
  label_->setX(textPadX);
  label_->setY((measureHeight - fontSize * 1.5) / 2);
  label_->setText(text_);
  look->addChild(label_);
  return look;
}

void ComboBoxButton::drawSelect() {
  if (useFilter) {
    // There is no look before draw() or after dispose(), and setSelected() may still be called
    // then.
    if (content()) content()->setFilters({});
  } else {
    setAlpha(1);
  }
}

void ComboBoxButton::drawUnselect() {
  if (useFilter) {
    if (content()) content()->setFilters({ColorStyles::LIGHT_GRAY_SCALE});
  } else {
    setAlpha(0.5);
  }
}

}  // namespace vorn::toolkit
