#pragma once
// The pictures packed into the launcher for its loading screens: nine
// 1224 x 500 backgrounds, the maintenance (error) picture and the game's
// logo strip. Each entry is a factory that decodes a fresh picture when
// called, so a screen that drops its picture (and disposes its pixels)
// holds no memory for it.

#include <functional>
#include <memory>
#include <vector>

#include "platform/display/Bitmap.h"

namespace vorn::toolkit {

using PictureFactory = std::function<std::shared_ptr<platform::Bitmap>()>;

class PreloaderImages {
 public:
  PreloaderImages() = delete;

  static const PictureFactory P1;
  static const PictureFactory P2;
  static const PictureFactory P3;
  static const PictureFactory P4;
  static const PictureFactory P5;
  static const PictureFactory P6;
  static const PictureFactory P7;
  static const PictureFactory P8;
  static const PictureFactory P9;
  static const PictureFactory ERROR;
  // The "VORNZONE" wordmark (PNG with transparency), 1224 x 168.
  static const PictureFactory Logo;

  // [P1, ..., P9] in this order.
  static const std::vector<PictureFactory>& images();
  // One entry of images(), index = integer part of (uniform [0, 1) * 9).
  static const PictureFactory& random();

  // The uniform source random() draws from; by default a generator seeded
  // from the system's entropy. An empty function restores it.
  static void setRandomSource(std::function<double()> source);
};

}  // namespace vorn::toolkit
