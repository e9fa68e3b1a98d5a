#pragma once
// A standalone tick box: the empty box over the ticked one, with an
// invisible margin of 10 units around the 15-unit box that also takes
// presses, so a finger finds it. A press toggles it; only ticking it
// dispatches "select" (not bubbling). Until selected is first written both
// pictures show, the empty one on top.
//
// The pictures are drawn at twice the design size and shown at half scale,
// so they stay sharp on screens that scale the interface up to 2.

#include <cstdint>
#include <memory>

#include "platform/display/Bitmap.h"
#include "toolkit/controls/radiobuttons/RadioButton.h"

namespace vorn::toolkit {

class WhiteCheckBox : public RadioButton {
 public:
  static constexpr double BOX_SIZE = 15;

  explicit WhiteCheckBox(std::uint32_t id = 0);

  // The ticked and the empty box; null after dispose().
  const std::shared_ptr<platform::Bitmap>& selectedBitmap() const { return selectedBitmap_; }
  const std::shared_ptr<platform::Bitmap>& unselectedBitmap() const { return unselectedBitmap_; }

  void dispose() override;

 protected:
  void drawSelect() override;
  void drawUnselect() override;
  void select() override;

 private:
  std::shared_ptr<platform::Bitmap> selectedBitmap_;
  std::shared_ptr<platform::Bitmap> unselectedBitmap_;
};

}  // namespace vorn::toolkit
