/*
 * Draws a captioned plate into the sprite's own graphics and passes clicks to a stored callback.
 * Everything is laid out once in the constructor from the given size and look; nothing redraws it
 * later.
 */
#include "GameButton.h"

#include "platform/display/DropShadowFilter.h"
#include "platform/display/Matrix.h"
#include "platform/display/MouseEvent.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::demogame {

GameButton::Look GameButton::plain() { return {}; }
GameButton::Look GameButton::accent() { return {0xf5a03a, 0xc0561c, 0xffd08a, 0xFFFFFF, 24}; }
GameButton::Look GameButton::gold() { return {0xd9b24a, 0x8f6a1c, 0xfbe39a, 0x2a1c08, 15}; }
GameButton::Look GameButton::danger() { return {0xb8433a, 0x7a221c, 0xe88a80, 0xFFFFFF, 15}; }

GameButton::GameButton(const std::string& name, const std::string& caption, double width, double height, Look look,
                       std::function<void()> onClick)
    : onClick_(std::move(onClick)) {
  setName(name);
  buttonMode = true;
  mouseChildren = false;
  auto& g = graphics();
  platform::Matrix m;
  // The quarter turn makes the gradient run from the top colour down to the bottom one.
  m.createGradientBox(width, height, 3.14159265358979 / 2);
  g.lineStyle(1.5, look.edge, 0.9);
  g.beginGradientFill("linear", {look.top, look.bottom}, {1, 1}, {0, 255}, m);
  g.drawRoundRect(0, 0, width, height, 14);
  g.endFill();
  // A highlight along the upper half, as on a lit plate.
  g.lineStyle();
  g.beginFill(0xFFFFFF, 0.12);
  g.drawRoundRect(3, 3, width - 6, height / 2 - 3, 10);
  g.endFill();
  setFilters({std::make_shared<platform::DropShadowFilter>(3, 90, 0x000000, 0.6, 6, 6, 1)});

  caption_ = toolkit::LabelHelper::createLabel(
      toolkit::FontStyles::getDynamicOpenSans(look.fontSize, look.text, true, "center"));
  caption_->setWidth(width);
  caption_->setText(caption);
  // The height comes from the text just set, and the centring below needs it: a text 20 high gives
  // a label of 24, which sits at 14 on a plate of 52.
  caption_->setHeight(caption_->textHeight() + 4);
  caption_->setY((height - caption_->height()) / 2);
  addChild(caption_);

  listeners_.listen(*this, platform::MouseEvent::CLICK, [this](platform::Event&) {
    // An empty callback is allowed; the click then does nothing.
    if (onClick_) onClick_();
  });
}

}  // namespace vorn::demogame
