/*
 * Shows a countdown driven by a one-second timer that starts in the constructor, while picture and
 * label are placed once the screen reaches a stage. It only displays the wait; the next attempt is
 * run by whoever made the screen.
 */
#include "app/RetryScreen.h"

#include <algorithm>

#include "locale/l10n.h"
#include "platform/display/Stage.h"
#include "app/MaintanceScreen.h"
#include "app/PackagedPicture.h"
#include "toolkit/ScaleSettings.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::app {

// Milliseconds are rounded up to whole seconds: 1500 gives 2499 / 1000 = 2, and 1000 stays 1.
RetryScreen::RetryScreen(std::string textKey, std::int64_t pauseMs)
    : _textKey(std::move(textKey)), _secondsLeft(static_cast<int>((pauseMs + 999) / 1000)) {
  _label = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(18, 0xFFFFFFFF, true, "center"));
  showText();
  // One repeat per second to count; a pause of 0 still asks for one, and tick() then leaves the
  // count at 0.
  _timer = std::make_unique<platform::Timer>(1000, _secondsLeft > 0 ? _secondsLeft : 1);
  _tickHandle = _timer->listen(platform::TimerEvent::TIMER, [this](platform::Event&) { tick(); });
  _timer->start();
  _addedToStage = listen(platform::Event::ADDED_TO_STAGE, [this](platform::Event& e) {
    if (e.target() != this) return;
    _addedToStage.reset();
    layout();
  });
}

RetryScreen::~RetryScreen() = default;

void RetryScreen::layout() {
  const double scale = toolkit::ScaleSettings::inited() ? toolkit::ScaleSettings::scale() : 1.0;
  const double width = stage() ? stage()->stageWidth() / scale : 1024;
  const double height = stage() ? stage()->stageHeight() / scale : 620;
  double y = MaintanceScreen::TOP;
  if (auto data = loadPackagedPicture(MaintanceScreen::PICTURE)) {
    _picture = std::make_shared<platform::Bitmap>(data, true);
    _picture->setX((width - _picture->width()) / 2);
    _picture->setY(y);
    addChild(_picture);
    y += _picture->height() + 10;
  }
  // On the smallest screens the picture fills the height: the line then sits
  // on the picture's lower edge rather than below the visible area.
  _label->setX(0);
  // With a height of 620 the limit is 580: a picture 500 high puts the line at 530, one 600 high
  // would give 630 and is held at 580.
  _label->setY(std::min(y, height - 40));
  _label->setWidth(width);
  _label->setAutoSize("center");
  addChild(_label);
}

void RetryScreen::tick() {
  if (_secondsLeft > 0) --_secondsLeft;
  showText();
}

void RetryScreen::showText() { _label->setText(l10n(_textKey, _secondsLeft)); }

}  // namespace vorn::app
