/*
 * Converts the stage's pixels to design units and fits pictures to that area. At a scale of 1.5, a
 * 1920 x 1080 screen becomes 1280 x 720.
 */
#include "signin/accaunt/ScreenArea.h"

#include <algorithm>
#include <cmath>

#include "platform/display/Stage.h"
#include "toolkit/ScaleSettings.h"

namespace vorn::signin {

ScreenArea ScreenArea::of(const platform::DisplayObject& object) {
  const platform::Stage* stage = object.stage();
  if (!stage) stage = platform::Stage::instance();
  double scale = toolkit::ScaleSettings::inited() ? toolkit::ScaleSettings::scale() : 1.0;
  // Written as a negation so that NaN falls back to 1 as well.
  if (!(scale > 0)) scale = 1;
  if (!stage) return {toolkit::ScaleSettings::MIN_WIDTH / 1.0, toolkit::ScaleSettings::MIN_HEIGHT / 1.0};
  return {stage->fullScreenWidth() / scale, stage->fullScreenHeight() / scale};
}

void ScreenArea::cover(platform::DisplayObject& picture, double top) const {
  // Back to its own size first, or an earlier scale would distort the measurement.
  picture.setScaleX(1);
  picture.setScaleY(1);
  const double w = picture.width(), h = picture.height();
  if (!(w > 0) || !(h > 0)) return;
  const double boxH = std::max(0.0, height - top);
  // The largest ratio wins: 1000 x 500 over 1280 x 720 gives 1.44, so 1440 x 720, with x at -80.
  const double s = std::max({1.0, width / w, boxH / h});
  picture.setScaleX(s);
  picture.setScaleY(s);
  picture.setX(std::round((width - w * s) / 2));
  picture.setY(top + std::round((boxH - h * s) / 2));
}

}  // namespace vorn::signin
