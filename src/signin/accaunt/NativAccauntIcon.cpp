#include "signin/accaunt/NativAccauntIcon.h"

#include "signin/accaunt/AccauntPictures.h"

namespace vorn::signin {

namespace {

toolkit::PictureFactory& chosen() {
  static toolkit::PictureFactory picture;
  return picture;
}

}  // namespace

void NativAccauntIcon::setIconBitmap(toolkit::PictureFactory picture) { chosen() = std::move(picture); }

toolkit::PictureFactory NativAccauntIcon::iconBitmap() {
  // Read at the call, not at start-up: the default lives in another file's
  // static, which may not be made yet while statics are.
  return chosen() ? chosen() : AccauntPictures::GooglePlusIcon;
}

NativAccauntIcon::NativAccauntIcon() : bitmap_(iconBitmap()()) {
  bitmap_->setSmoothing(true);
  addChild(bitmap_);
}

void NativAccauntIcon::dispose() {
  if (!bitmap_) return;
  if (bitmap_->parent() == this) removeChild(bitmap_);
  if (bitmap_->bitmapData()) bitmap_->bitmapData()->dispose();
  bitmap_.reset();
}

}  // namespace vorn::signin
