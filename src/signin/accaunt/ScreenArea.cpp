#include "signin/accaunt/ScreenArea.h"

#include "platform/display/Stage.h"
#include "toolkit/ScaleSettings.h"

namespace vorn::signin {

ScreenArea ScreenArea::of(const platform::DisplayObject& object) {
  const platform::Stage* stage = object.stage();
  if (!stage) stage = platform::Stage::instance();
  double scale = toolkit::ScaleSettings::inited() ? toolkit::ScaleSettings::scale() : 1.0;
  if (!(scale > 0)) scale = 1;
  if (!stage) return {toolkit::ScaleSettings::MIN_WIDTH / 1.0, toolkit::ScaleSettings::MIN_HEIGHT / 1.0};
  return {stage->fullScreenWidth() / scale, stage->fullScreenHeight() / scale};
}

}  // namespace vorn::signin
