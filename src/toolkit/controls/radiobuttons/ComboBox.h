#pragma once
// A drop-down list on a radio group: a grey select box showing the chosen
// text, and under it (covering it when shown) one ComboBoxButton row per
// text. A press on the select box opens the list; a press on a row chooses
// it at once, and the click that its release completes closes the list.
//
// The select box is built from measureWidth, measureHeight, fontSize,
// fontColor and unselectedText while the combo box is made (create()), so
// changing them afterwards does not reach it; a subclass may set them in
// its constructor.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/events/ListenerGroup.h"
#include "toolkit/controls/radiobuttons/RadioButtonGroup.h"

namespace vorn::toolkit {

class ComboBox : public RadioButtonGroup {
 public:
  static std::shared_ptr<ComboBox> create(std::vector<std::string> labels) {
    return RadioButtonGroup::create<ComboBox>(std::move(labels));
  }

  // Use create().
  explicit ComboBox(std::vector<std::string> labels);

  double measureHeight = 40;
  double measureWidth = 139;
  double padY = 0;
  int fontSize = 14;
  std::uint32_t fontColor = 0xCCCCCC;
  std::string unselectedText;

  bool isOpen() const { return itemsContainer() && itemsContainer()->visible(); }
  const std::shared_ptr<platform::Sprite>& selectBox() const { return selectBox_; }
  const std::shared_ptr<platform::TextField>& selectLabel() const { return selectLabel_; }

  void dispose() override;

 protected:
  std::shared_ptr<RadioButton> createButton(std::uint32_t index) override;
  void build() override;

 private:
  std::vector<std::string> labels_;
  std::shared_ptr<platform::Sprite> selectBox_;
  std::shared_ptr<platform::TextField> selectLabel_;
  platform::ListenerGroup listeners_;
};

}  // namespace vorn::toolkit
