/*
 * Builds the account bar the first time it joins a stage, since the width it spans is read from
 * the screen through ScreenArea. The constructor just keeps the name and starts listening; show()
 * then adds the bar, icon, name and social button, later ones drawing over earlier ones. A click
 * on the social button leaves as a CANCEL event for the owner to handle. dispose() drops the
 * listeners and then the parts.
 */
#include "signin/accaunt/AccauntView.h"

#include <cmath>

#include "platform/display/DropShadowFilter.h"
#include "platform/display/Matrix.h"
#include "platform/display/MouseEvent.h"
#include "signin/accaunt/ScreenArea.h"
#include "toolkit/styles/ColorStyles.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::signin {

using platform::Event;

namespace {

constexpr double EDGE = 14;
constexpr double ICON = 44;

}  // namespace

AccauntView::AccauntView(std::string accauntName) : accauntName_(std::move(accauntName)) {
  listeners_.listen(*this, Event::ADDED_TO_STAGE, [this](Event&) { show(); });
}

AccauntView::~AccauntView() = default;

void AccauntView::show() {
  // ADDED_TO_STAGE comes again each time the bar is put back on a stage; without the flag a second
  // set of parts would be stacked on the first.
  if (shown_) return;
  shown_ = true;
  double width = ScreenArea::of(*this).width;

  bar_ = std::make_shared<platform::Shape>();
  auto& g = bar_->graphics();
  platform::Matrix box;
  // The quarter turn makes the gradient run from top to bottom instead of left to right.
  box.createGradientBox(width, HEIGHT, M_PI / 2);
  g.beginGradientFill("linear", {0x2A3036, 0x15191D, 0x0B0D0F}, {0.97, 0.97, 0.97}, {0, 150, 255}, box);
  g.drawRect(0, 0, width, HEIGHT);
  g.endFill();
  // A thin warm edge where the bar meets the picture.
  g.beginFill(0xE07A1E, 0.85);
  g.drawRect(0, HEIGHT - 2, width, 2);
  g.endFill();
  g.beginFill(0xFFFFFF, 0.07);
  g.drawRect(0, 0, width, 1);
  g.endFill();
  addChild(bar_);

  icon_ = std::make_shared<NativAccauntIcon>();
  icon_->setX(EDGE);
  icon_->setY((HEIGHT - ICON) / 2);
  addChild(icon_);

  name_ = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(18, 0xFFFFFF, true));
  name_->setAutoSize("left");
  name_->setText(accauntName_);
  name_->setX(EDGE + ICON + 12);
  // The line is taken as 1.5 times the font size: (65 - 27) / 2 = 19, less 1 gives 18.
  name_->setY(std::round((HEIGHT - 18 * 1.5) / 2) - 1);
  name_->setFilters(toolkit::ColorStyles::TEXT_BLACK_SHADOW);
  addChild(name_);

  socialButton_ = std::make_shared<SocialButton>();
  // Placed from the right edge by its own width, which is known because the button draws itself in
  // its constructor.
  socialButton_->setX(std::round(width - EDGE - socialButton_->width()));
  socialButton_->setY(std::round((HEIGHT - socialButton_->height()) / 2));
  addChild(socialButton_);
  listeners_.listen(*socialButton_, platform::MouseEvent::CLICK, [this](Event&) { dispatchEvent(Event(CANCEL)); });

  setFilters({std::make_shared<platform::DropShadowFilter>(4, 90, 0x000000, 0.6, 12, 12, 1, 2)});
}

void AccauntView::dispose() {
  listeners_.reset();
  setFilters({});
  if (bar_) {
    if (bar_->parent() == this) removeChild(bar_);
    bar_.reset();
  }
  if (name_) {
    if (name_->parent() == this) removeChild(name_);
    name_.reset();
  }
  if (icon_) {
    if (icon_->parent() == this) removeChild(icon_);
    icon_->dispose();
    icon_.reset();
  }
  if (socialButton_) {
    if (socialButton_->parent() == this) removeChild(socialButton_);
    socialButton_->dispose();
    socialButton_.reset();
  }
}

}  // namespace vorn::signin
