#pragma once
// The icon of the network an account belongs to: one picture, smoothed, at
// the icon's origin. Which picture is class-wide (the sign-in view of a
// network sets it when it is made); until set it is the Google+ icon, the
// only network the launcher signs in with natively.

#include <memory>

#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"
#include "toolkit/controls/PreloaderImages.h"

namespace vorn::signin {

class NativAccauntIcon : public platform::Sprite {
 public:
  // The picture every new icon shows (a factory giving a fresh bitmap at
  // design size); an empty factory restores the Google+ icon.
  static void setIconBitmap(toolkit::PictureFactory picture);
  static toolkit::PictureFactory iconBitmap();

  NativAccauntIcon();

  const std::shared_ptr<platform::Bitmap>& bitmap() const { return bitmap_; }
  // Detaches the picture and releases its pixels; a second call does nothing.
  void dispose();

 private:
  std::shared_ptr<platform::Bitmap> bitmap_;
};

}  // namespace vorn::signin
