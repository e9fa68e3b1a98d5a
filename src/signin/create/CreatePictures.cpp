/*
 * Turns a picture's number into a ready bitmap: the number is checked and made into a file name,
 * the embedded bytes under that name are decoded, and the bitmap is scaled down to design size.
 * Nothing is cached, so each call decodes again.
 */
#include "signin/create/CreatePictures.h"

#include <stdexcept>
#include <string>

#include "platform/display/BitmapData.h"
#include "platform/values/EmbeddedData.h"

namespace vorn::signin {

namespace {

std::shared_ptr<platform::Bitmap> picture(const std::string& file) {
  std::string name = "signin/create/pictures/" + file;
  auto bytes = platform::EmbeddedData::find(name);
  // The pictures are compiled in; a missing one is a broken build.
  if (!bytes) throw std::logic_error("embedded picture missing: " + name);
  auto data = platform::BitmapData::decode({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  auto bitmap = std::make_shared<platform::Bitmap>(std::move(data), true);
  bitmap->setScaleX(1 / CreatePictures::DENSITY);
  bitmap->setScaleY(1 / CreatePictures::DENSITY);
  return bitmap;
}

// Checks the number before building the name, so a bad one fails as out_of_range and not as a
// missing picture; ("avatar_m", 2, 3) gives "avatar_m2.embed.png".
std::string numbered(const char* stem, int number, int last) {
  if (number < 1 || number > last)
    throw std::out_of_range(std::string(stem) + " picture " + std::to_string(number) + " does not exist");
  return stem + std::to_string(number) + ".embed.png";
}

}  // namespace

std::shared_ptr<platform::Bitmap> CreatePictures::fraction(int number) {
  return picture(numbered("fraction_", number, 2));
}

std::shared_ptr<platform::Bitmap> CreatePictures::male(int number) { return picture(numbered("avatar_m", number, 3)); }

std::shared_ptr<platform::Bitmap> CreatePictures::female(int number) {
  return picture(numbered("avatar_f", number, 3));
}

}  // namespace vorn::signin
