#pragma once
// One faction of the creation form: a radio button whose face is the
// faction's banner (faction index i shows picture i + 1). The chosen one is
// fully opaque with a warm glow, the others at half opacity.

#include <memory>

#include "toolkit/controls/radiobuttons/RadioButton.h"

namespace vorn::signin {

class FractionButton : public toolkit::RadioButton {
 public:
  explicit FractionButton(std::uint32_t id);

 protected:
  std::shared_ptr<platform::DisplayObject> create() override;
  void drawSelect() override;
  void drawUnselect() override;
};

}  // namespace vorn::signin
