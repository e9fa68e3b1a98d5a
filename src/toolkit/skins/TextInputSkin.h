#pragma once
// The standard look of a text input: the sunken dark box, brightened by 30 %
// while the input has the focus. As the skin of a UITextInput it shares the
// input's states and follows its state; drawn, it also places the input's
// field inside the box, 5 units in and 2 down, 10 narrower and 4 lower than
// the box, so the text clears the box's edge shadows.

#include <memory>

#include "platform/display/Shape.h"
#include "toolkit/control/UIControlInteractable.h"

namespace vorn::toolkit {

class TextInputSkin : public UIControlInteractable {
 public:
  static constexpr double FIELD_X = 5;
  static constexpr double FIELD_Y = 2;

  explicit TextInputSkin(platform::BundleManager& bundles = platform::BundleManager::instance());

  // The box while drawn, else null.
  const std::shared_ptr<platform::Shape>& background() const { return background_; }

 protected:
  bool draw() override;
  bool clear() override;

 private:
  std::shared_ptr<platform::Shape> background_;
};

}  // namespace vorn::toolkit
