/*
 * Waits until it is itself placed on a stage, then loads the error picture once and centres it;
 * without a picture the screen stays empty.
 */
#include "app/MaintanceScreen.h"

#include "platform/display/Stage.h"
#include "app/PackagedPicture.h"
#include "toolkit/ScaleSettings.h"

namespace vorn::app {

MaintanceScreen::MaintanceScreen() {
  // The picture's pixels are taken only once the screen is shown.
  _addedToStage = listen(platform::Event::ADDED_TO_STAGE, [this](platform::Event& e) {
    if (e.target() != this) return;
    _addedToStage.reset();
    layout();
  });
}

void MaintanceScreen::layout() {
  auto data = loadPackagedPicture(PICTURE);
  if (!data) return;
  _picture = std::make_shared<platform::Bitmap>(data, true);
  const double scale = toolkit::ScaleSettings::inited() ? toolkit::ScaleSettings::scale() : 1.0;
  const double stageWidth = stage() ? stage()->stageWidth() : 0;
  // Stage width becomes design units by division: 2048 at scale 2 is 1024, so a picture 600 wide
  // starts at 212.
  setX((stageWidth / scale - _picture->width()) / 2);
  setY(TOP);
  addChild(_picture);
}

}  // namespace vorn::app
