/*
 * Draws a textured button face that exists while the button is on a stage. Joining the stage calls
 * build() and leaving it calls release(), so the pair may run many times, each build asking for a
 * new tile. dispose() ends the cycle for good.
 */
#include "signin/accaunt/PlayButton.h"

#include "platform/display/BitmapData.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/Matrix.h"
#include "platform/display/MouseEvent.h"
#include "signin/accaunt/AccauntPictures.h"
#include "toolkit/styles/ColorStyles.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::signin {

using platform::Event;
using platform::MouseEvent;

PlayButton::PlayButton() {
  buttonMode = true;
  listeners_.listen(*this, Event::ADDED_TO_STAGE, [this](Event&) { build(); });
  listeners_.listen(*this, Event::REMOVED_FROM_STAGE, [this](Event&) { release(); });
  listeners_.listen(*this, MouseEvent::MOUSE_DOWN, [this](Event&) { sink(true); });
  listeners_.listen(*this, MouseEvent::MOUSE_UP, [this](Event&) { sink(false); });
  // A press dragged off the button may be let go elsewhere, with no MOUSE_UP here; this lifts the
  // face again.
  listeners_.listen(*this, MouseEvent::ROLL_OUT, [this](Event&) { sink(false); });
}

PlayButton::~PlayButton() = default;

void PlayButton::setEnabled(bool value) {
  enabled_ = value;
  // The filter sits on the button and not on the face, so it outlives a release and rebuild.
  if (value)
    setFilters({});
  else
    setFilters({toolkit::ColorStyles::GrayScale});
}

void PlayButton::build() {
  if (face_ || disposed_) return;
  face_ = std::make_shared<platform::Sprite>();
  auto& g = face_->graphics();
  platform::Matrix texture;
  // The tile holds DENSITY pixels per unit, so it is shrunk by that factor to fill at design size.
  texture.scale(1 / AccauntPictures::DENSITY, 1 / AccauntPictures::DENSITY);
  g.lineStyle(2, 0x5A1E02, 0.9);
  g.beginBitmapFill(AccauntPictures::playButtonTile(), texture, true, true);
  g.drawRoundRect(0, 0, WIDTH, HEIGHT, CORNER, CORNER);
  g.endFill();
  face_->setFilters({std::make_shared<platform::DropShadowFilter>(3, 90, 0x000000, 0.5, 8, 8, 1, 2)});

  label_ = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(19, 0xFFFFFF, true));
  label_->setAutoSize("left");
  label_->setText(LABEL);
  // Stretched before the height is read, so that the centring below uses the stretched height.
  label_->setScaleY(1.25);
  label_->setX((WIDTH - label_->width()) / 2);
  label_->setY((HEIGHT - label_->height()) / 2);
  label_->setFilters(toolkit::ColorStyles::TEXT_BROWN_SHADOW);
  face_->addChild(label_);
  addChild(face_);
}

void PlayButton::release() {
  if (!face_) return;
  auto& items = face_->graphics().items();
  // The fills must be disposed of before clear(), which drops the items that lead to them.
  for (const auto& item : items)
    if (item.fill.bitmap) item.fill.bitmap->dispose();
  face_->graphics().clear();
  if (face_->parent() == this) removeChild(face_);
  face_.reset();
  label_.reset();
}

void PlayButton::sink(bool down) {
  if (face_) face_->setY(down ? 1.5 : 0);
}

void PlayButton::dispose() {
  if (disposed_) return;
  disposed_ = true;
  listeners_.reset();
  release();
}

}  // namespace vorn::signin
