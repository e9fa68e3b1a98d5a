/*
 * Builds a drop-down from the base group's rows and a select box beneath them. The base build
 * makes the rows through createButton; the listeners added afterwards show the items container on
 * a press, hide it on a click and copy the chosen text into the box on a change.
 */
#include "toolkit/controls/radiobuttons/ComboBox.h"

#include <cmath>

#include "platform/display/MouseEvent.h"
#include "toolkit/controls/radiobuttons/ComboBoxButton.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::toolkit {

// The base is initialised before labels_, so the size is read before the list is moved.
ComboBox::ComboBox(std::vector<std::string> labels)
    : RadioButtonGroup(static_cast<std::uint32_t>(labels.size())), labels_(std::move(labels)) {}

std::shared_ptr<RadioButton> ComboBox::createButton(std::uint32_t index) {
  auto row = std::make_shared<ComboBoxButton>(index, labels_[index]);
  row->setX(0);
  // Rows stack by their own height, not the group's: 40 with padY 0 gives 0, 40, 80.
  row->setY((row->measureHeight + padY) * index);
  return row;
}

void ComboBox::build() {
  RadioButtonGroup::build();

  selectBox_ = std::make_shared<platform::Sprite>();
  auto& g = selectBox_->graphics();
  g.beginFill(0x888888);
  g.drawRect(0, 0, measureWidth, measureHeight);
  g.endFill();
  selectLabel_ = LabelHelper::createLabel(FontStyles::getDynamicOpenSans(fontSize, fontColor, false));
  selectLabel_->setAutoSize("left");
  selectLabel_->setX(3);
  selectLabel_->setY(std::trunc((measureHeight - fontSize * 1.5) / 2));
  selectLabel_->setText(unselectedText);
  selectBox_->addChild(selectLabel_);
  addChildAt(selectBox_, 0);

  auto& items = *itemsContainer();
  listeners_.listen(items, platform::MouseEvent::CLICK, [this](platform::Event&) {
    if (itemsContainer()) itemsContainer()->setVisible(false);
  });
  listeners_.listen(*selectBox_, platform::MouseEvent::MOUSE_DOWN, [this](platform::Event&) {
    if (itemsContainer()) itemsContainer()->setVisible(true);
  });
  std::string none = unselectedText;
  listeners_.listen(*this, platform::Event::CHANGE, [this, none](platform::Event&) {
    // With no choice this is 4294967295, which fails the size test and brings back the unselected
    // text.
    std::uint32_t id = currentId();
    selectLabel_->setText(id < labels_.size() ? labels_[id] : none);
  });
  items.setVisible(false);
}

void ComboBox::dispose() {
  listeners_.reset();
  RadioButtonGroup::dispose();
}

}  // namespace vorn::toolkit
