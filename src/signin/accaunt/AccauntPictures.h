#pragma once
// The pictures of the account screens, compiled in: the Google+ icon of the
// account rows and bar, the social networks face of the button that leaves
// for the web sign-in, and the Play button's texture. They are drawn at
// twice their design size, so the factories give bitmaps already scaled by
// one half (with smoothing): they stay sharp on screens that scale the
// interface up to 2.

#include <memory>

#include "platform/display/BitmapData.h"
#include "toolkit/controls/PreloaderImages.h"

namespace vorn::signin {

class AccauntPictures {
 public:
  AccauntPictures() = delete;

  // The pictures are drawn at this many pixels per design unit.
  static constexpr double DENSITY = 2;

  static const toolkit::PictureFactory GooglePlusIcon;  // 44 x 44 units
  static const toolkit::PictureFactory SocialNetworks;  // 176 x 44 units
  // The Play button's tile, 64 x 66 units, as pixels to repeat in a fill
  // (scaled by 1 / DENSITY).
  static std::shared_ptr<platform::BitmapData> playButtonTile();
};

}  // namespace vorn::signin
