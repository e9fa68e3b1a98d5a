#pragma once
// The faction choice of the creation form: two banners side by side under
// the label "Определите фракцию", one of them chosen at random to begin
// with. currentId is the chosen index (faction number - 1).

#include <memory>

#include "platform/display/TextField.h"
#include "toolkit/controls/radiobuttons/RadioButtonGroup.h"

namespace vorn::signin {

class FractionGroup : public toolkit::RadioButtonGroup {
 public:
  static constexpr std::uint32_t COUNT = 2;
  static constexpr const char* CAPTION = "Определите фракцию";
  static constexpr double CAPTION_HEIGHT = 26;
  static constexpr double GAP = 12;

  static std::shared_ptr<FractionGroup> create() { return RadioButtonGroup::create<FractionGroup>(); }

  // Use create().
  FractionGroup();

  const std::shared_ptr<platform::TextField>& caption() const { return caption_; }

 protected:
  std::shared_ptr<toolkit::RadioButton> createButton(std::uint32_t index) override;
  void build() override;

 private:
  std::shared_ptr<platform::TextField> caption_;
};

}  // namespace vorn::signin
