#pragma once
// One row of a ComboBox: a filled bar with the row's text. Rows alternate
// their fill counting from 1 (row 1, id 0, gets oddColor). An unchosen row
// is greyed by the light grey-scale filter (or at half opacity without
// useFilter). The settings may be changed between construction and the
// group's call of draw(), which builds the look from them.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "toolkit/controls/radiobuttons/RadioButton.h"

namespace vorn::toolkit {

class ComboBoxButton : public RadioButton {
 public:
  ComboBoxButton(std::uint32_t id, std::string text);

  double measureHeight = 40;
  double measureWidth = 139;
  int fontSize = 14;
  std::uint32_t fontColor = 0xCCCCCC;
  std::uint32_t evenColor = 0x000000;
  std::uint32_t oddColor = 0x111111;
  double textPadX = 3;
  bool useFilter = true;

  const std::string& text() const { return text_; }
  // The row's label once drawn, else null.
  const std::shared_ptr<platform::TextField>& label() const { return label_; }

 protected:
  std::shared_ptr<platform::DisplayObject> create() override;
  void drawSelect() override;
  void drawUnselect() override;

 private:
  std::string text_;
  std::shared_ptr<platform::TextField> label_;
};

}  // namespace vorn::toolkit
