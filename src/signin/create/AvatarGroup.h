#pragma once
// The avatar choice of the creation form: six portraits under the label
// "Выберите аватар", in two columns of three (indexes 0 to 2 on the left,
// male; 3 to 5 on the right, female), one chosen at random to begin with.

#include <memory>

#include "platform/display/TextField.h"
#include "toolkit/controls/radiobuttons/RadioButtonGroup.h"

namespace vorn::signin {

class AvatarGroup : public toolkit::RadioButtonGroup {
 public:
  static constexpr std::uint32_t COUNT = 6;
  static constexpr const char* CAPTION = "Выберите аватар";
  static constexpr double CAPTION_HEIGHT = 26;
  static constexpr double COLUMN_GAP = 12;
  static constexpr double ROW_GAP = 6;

  static std::shared_ptr<AvatarGroup> create() { return RadioButtonGroup::create<AvatarGroup>(); }

  // Use create().
  AvatarGroup();

  const std::shared_ptr<platform::TextField>& caption() const { return caption_; }

 protected:
  std::shared_ptr<toolkit::RadioButton> createButton(std::uint32_t index) override;
  void build() override;

 private:
  std::shared_ptr<platform::TextField> caption_;
};

}  // namespace vorn::signin
