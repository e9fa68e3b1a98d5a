/*
 * Shows a tick box by switching between two stacked pictures that are loaded when it is
 * constructed. Unlike the base button, a press flips the state instead of only setting it, and the
 * pictures are ordinary children rather than a look made by create(), so dispose() has to release
 * them itself.
 */
#include "toolkit/controls/radiobuttons/WhiteCheckBox.h"

#include <stdexcept>
#include <string>

#include "platform/display/BitmapData.h"
#include "platform/values/EmbeddedData.h"

namespace vorn::toolkit {

namespace {

std::shared_ptr<platform::Bitmap> picture(const std::string& file) {
  std::string name = "toolkit/controls/radiobuttons/pictures/" + file;
  auto bytes = platform::EmbeddedData::find(name);
  // The pictures are compiled in; a missing one is a broken build.
  if (!bytes) throw std::logic_error("embedded picture missing: " + name);
  auto data = platform::BitmapData::decode({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  // Scales by width, whatever the picture's size: 30 pixels across gives 15 / 30 = 0.5. The same
  // factor is used for the height.
  double scale = WhiteCheckBox::BOX_SIZE / data->width();
  auto bitmap = std::make_shared<platform::Bitmap>(std::move(data), true);
  bitmap->setScaleX(scale);
  bitmap->setScaleY(scale);
  return bitmap;
}

}  // namespace

WhiteCheckBox::WhiteCheckBox(std::uint32_t id)
    : RadioButton(id),
      selectedBitmap_(picture("check_on.embed.png")),
      unselectedBitmap_(picture("check_off.embed.png")) {
  auto& g = graphics();
  g.beginFill(0xFF0000, 0);
  // Fully transparent, and spans -10 to 25 on both axes: the 15-unit box plus 10 on each side.
  g.drawRect(-10, -10, 35, 35);
  g.endFill();
  addChild(selectedBitmap_);
  addChild(unselectedBitmap_);
}

void WhiteCheckBox::drawSelect() {
  if (selectedBitmap_) selectedBitmap_->setVisible(true);
  if (unselectedBitmap_) unselectedBitmap_->setVisible(false);
}

void WhiteCheckBox::drawUnselect() {
  if (selectedBitmap_) selectedBitmap_->setVisible(false);
  if (unselectedBitmap_) unselectedBitmap_->setVisible(true);
}

void WhiteCheckBox::select() {
  setSelected(!selected());
  if (selected()) dispatchEvent(platform::Event(SELECT));
}

void WhiteCheckBox::dispose() {
  RadioButton::dispose();
  // Iterates over the addresses of the members, so that the reset clears the members themselves
  // and the null checks in the draw methods hold afterwards.
  for (auto* bitmap : {&selectedBitmap_, &unselectedBitmap_}) {
    if (!*bitmap) continue;
    if ((*bitmap)->parent() == this) removeChild(*bitmap);
    if ((*bitmap)->bitmapData()) (*bitmap)->bitmapData()->dispose();
    bitmap->reset();
  }
}

}  // namespace vorn::toolkit
