/*
 * Turns a press into a selected state and a select event. The press handler calls the virtual
 * select(), so a subclass can change what a press does without touching the listener.
 */
#include "toolkit/controls/radiobuttons/RadioButton.h"

#include "platform/display/Bitmap.h"
#include "platform/display/MouseEvent.h"

namespace vorn::toolkit {

RadioButton::RadioButton(std::uint32_t id) : id_(id) {
  press_ = listen(platform::MouseEvent::MOUSE_DOWN, [this](platform::Event&) { select(); });
}

RadioButton::~RadioButton() = default;

void RadioButton::setSelected(bool value) {
  selected_ = value;
  if (value)
    drawSelect();
  else
    drawUnselect();
}

void RadioButton::draw() {
  content_ = create();
  if (content_) addChildAt(content_, 0);
}

void RadioButton::drawSelect() { setAlpha(1); }

void RadioButton::drawUnselect() { setAlpha(0.5); }

void RadioButton::select() {
  setSelected(true);
  // Sent after the state is set, so listeners already read this button as selected.
  dispatchEvent(platform::Event(SELECT, true));
}

void RadioButton::dispose() {
  press_.reset();
  // Only a look that is itself a bitmap has its pixels released here; one nested in a sprite is
  // left alone.
  if (auto bitmap = std::dynamic_pointer_cast<platform::Bitmap>(content_))
    if (bitmap->bitmapData()) bitmap->bitmapData()->dispose();
  content_.reset();
}

}  // namespace vorn::toolkit
