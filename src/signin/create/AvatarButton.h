#pragma once
// One avatar of the creation form: a radio button whose face is a portrait.
// Indexes 0 to 2 show the male pictures 1 to 3, indexes 3 to 5 the female
// pictures 1 to 3. The chosen one is fully opaque with a warm glow, the
// others at half opacity.

#include <memory>

#include "toolkit/controls/radiobuttons/RadioButton.h"

namespace vorn::signin {

class AvatarButton : public toolkit::RadioButton {
 public:
  explicit AvatarButton(std::uint32_t id);

 protected:
  std::shared_ptr<platform::DisplayObject> create() override;
  void drawSelect() override;
  void drawUnselect() override;
};

}  // namespace vorn::signin
