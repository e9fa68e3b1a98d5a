/*
 * Turns a list of account names into radio rows and, once on a stage, centres them with the Play
 * and social buttons over a background. The work is split: build() makes the rows and chooses the
 * first, while show() measures the screen and so waits for ADDED_TO_STAGE. Clicks on the two
 * buttons leave as CONNECT and CANCEL events. currentAccaunt() looks the chosen id up in
 * _accaunts, so row ids and list positions must stay the same.
 */
#include "signin/accaunt/AccauntsWindow.h"

#include <algorithm>
#include <cmath>

#include "platform/display/BitmapData.h"
#include "platform/display/MouseEvent.h"
#include "signin/accaunt/NativAccauntIcon.h"
#include "signin/accaunt/ScreenArea.h"
#include "toolkit/controls/PreloaderImages.h"
#include "toolkit/controls/radiobuttons/ComboBoxButton.h"
#include "toolkit/styles/ColorStyles.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::signin {

using platform::Event;
using platform::MouseEvent;

namespace {

// The icon's place at the row's left end, and where the name starts.
constexpr double ICON_X = 14;
// 14 + 44 + 16 = 74, so the name clears the icon.
constexpr double TEXT_X = ICON_X + 44 + 16;
// The gaps of the block under the rows: rows, Play, label, social button.
constexpr double PLAY_GAP = 18;
constexpr double LABEL_GAP = 14;
constexpr double SOCIAL_GAP = 6;
constexpr double PLATE_PAD = 22;

}  // namespace

// The base is initialised before _accaunts, so size() is read while the parameter still holds the
// names; the move comes after it.
AccauntsWindow::AccauntsWindow(std::vector<std::string> accaunts)
    : RadioButtonGroup(static_cast<std::uint32_t>(accaunts.size())), _accaunts(std::move(accaunts)) {}

AccauntsWindow::~AccauntsWindow() = default;

// The bounds check covers an empty list: no id is below a size of 0, so the result is an empty
// string and not a read past the end.
std::string AccauntsWindow::currentAccaunt() const {
  std::uint32_t id = currentId();
  return id < _accaunts.size() ? _accaunts[id] : std::string();
}

std::shared_ptr<toolkit::RadioButton> AccauntsWindow::createButton(std::uint32_t index) {
  auto row = std::make_shared<toolkit::ComboBoxButton>(index, _accaunts[index]);
  // Named after its account, so an input script can choose it.
  row->setName(_accaunts[index]);
  row->measureWidth = ROW_WIDTH;
  row->measureHeight = ROW_HEIGHT;
  row->fontSize = ROW_FONT_SIZE;
  row->fontColor = 0xFFFFFF;
  row->oddColor = ROW_ODD_COLOR;
  row->evenColor = ROW_EVEN_COLOR;
  row->textPadX = TEXT_X;
  // An unchosen row fades instead of turning grey, so the icon keeps its colour.
  row->useFilter = false;
  row->buttonMode = true;
  // Rows repeat every 66 + 2 = 68 units, so index 2 starts at 136.
  row->setY((ROW_HEIGHT + ROW_GAP) * index);
  // The group draws the row's look below its children, so the icon stays on top.
  auto icon = std::make_shared<NativAccauntIcon>();
  icon->setX(ICON_X);
  icon->setY((ROW_HEIGHT - 44) / 2);
  row->addChild(icon);
  return row;
}

// Kept apart from the constructor: a virtual call made while the base is being constructed would
// not reach createButton() here, and _accaunts would not exist yet.
void AccauntsWindow::build() {
  RadioButtonGroup::build();
  setCurrentId(0);
  listeners_.listen(*this, Event::ADDED_TO_STAGE, [this](Event&) { show(); });
}

void AccauntsWindow::show() {
  // Runs once, however often the chooser rejoins a stage. The rows' container is moved further
  // down, so without one there is nothing to lay out.
  if (shown_ || !itemsContainer()) return;
  shown_ = true;
  ScreenArea screen = ScreenArea::of(*this);

  background_ = toolkit::PreloaderImages::P4();
  background_->setSmoothing(true);
  screen.cover(*background_);
  // Index 0 puts the picture behind the rows, which were added earlier by build(); the plate later
  // goes in at 1, between the two.
  addChildAt(background_, 0);

  playButton_ = std::make_shared<PlayButton>();
  socialLabel_ = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(14, 0xFFFFFF, false, "center"));
  socialLabel_->setText(SOCIAL_LABEL);
  socialLabel_->setWidth(PlayButton::WIDTH);
  // Fixed at 21 units because the block below is measured with this height.
  socialLabel_->setHeight(14 * 1.5);
  socialLabel_->setFilters(toolkit::ColorStyles::TEXT_BLACK_SHADOW);
  socialButton_ = std::make_shared<SocialButton>();
  socialButton_->setSelected(true);
  // Set after setSelected(), which changes the opacity too, so that 0.7 is the value that stays.
  socialButton_->setAlpha(0.7);

  // The last row has no gap after it: three rows take 3 * 68 - 2 = 202. With no rows the sum would
  // be -2, hence the floor at 0.
  double rows = std::max<double>(0, count() * (ROW_HEIGHT + ROW_GAP) - ROW_GAP);
  // Must list the same heights and gaps as the placement below, or the block is off centre and the
  // plate does not fit. Three rows give 202 + 18 + 66 + 14 + 21 + 6 = 327 plus the social button's
  // height.
  double block = rows + PLAY_GAP + PlayButton::HEIGHT + LABEL_GAP + socialLabel_->height() + SOCIAL_GAP +
                 socialButton_->height();
  double left = std::round((screen.width - ROW_WIDTH) / 2);
  double top = std::round((screen.height - block) / 2);
  // A dark glass plate under the block keeps the faded rows and the small
  // label readable over a bright background.
  plate_ = std::make_shared<platform::Shape>();
  auto& g = plate_->graphics();
  g.lineStyle(1, 0xFFFFFF, 0.1);
  g.beginFill(0x05080A, 0.62);
  // The padding goes on both sides, so the plate is 530 + 44 = 574 wide.
  g.drawRoundRect(left - PLATE_PAD, top - PLATE_PAD, ROW_WIDTH + 2 * PLATE_PAD, block + 2 * PLATE_PAD, 18, 18);
  g.endFill();
  addChildAt(plate_, 1);
  itemsContainer()->setX(left);
  itemsContainer()->setY(top);
  playButton_->setX(left);
  playButton_->setY(top + rows + PLAY_GAP);
  socialLabel_->setX(left);
  socialLabel_->setY(playButton_->y() + PlayButton::HEIGHT + LABEL_GAP);
  socialButton_->setX(std::round(left + (PlayButton::WIDTH - socialButton_->width()) / 2));
  socialButton_->setY(socialLabel_->y() + socialLabel_->height() + SOCIAL_GAP);
  addChild(playButton_);
  addChild(socialLabel_);
  addChild(socialButton_);

  listeners_.listen(*playButton_, MouseEvent::CLICK, [this](Event&) { dispatchEvent(Event(CONNECT)); });
  listeners_.listen(*socialButton_, MouseEvent::CLICK, [this](Event&) { dispatchEvent(Event(CANCEL)); });
}

void AccauntsWindow::dispose() {
  listeners_.reset();
  if (playButton_) {
    if (playButton_->parent() == this) removeChild(playButton_);
    playButton_->dispose();
    playButton_.reset();
  }
  if (background_) {
    if (background_->parent() == this) removeChild(background_);
    // The pixels are given up here, so nothing else may go on using this bitmap's data.
    if (background_->bitmapData()) background_->bitmapData()->dispose();
    background_.reset();
  }
  if (plate_) {
    if (plate_->parent() == this) removeChild(plate_);
    plate_.reset();
  }
  if (socialLabel_) {
    if (socialLabel_->parent() == this) removeChild(socialLabel_);
    socialLabel_.reset();
  }
  if (socialButton_) {
    if (socialButton_->parent() == this) removeChild(socialButton_);
    socialButton_->dispose();
    socialButton_.reset();
  }
  // The rows' icons hold pictures of their own.
  for (const auto& row : buttons())
    for (int i = row->numChildren() - 1; i >= 0; --i)
      if (auto icon = std::dynamic_pointer_cast<NativAccauntIcon>(row->getChildAt(i))) icon->dispose();
  // Comes last because the loop above still needs the rows from buttons().
  RadioButtonGroup::dispose();
}

}  // namespace vorn::signin
