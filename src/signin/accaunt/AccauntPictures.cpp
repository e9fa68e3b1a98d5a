/*
 * Turns pictures embedded in the program into pixel data and into factories of scaled bitmaps.
 * halfScale() only remembers a file name, so the static factories read nothing at program start; a
 * missing picture throws when a factory is called. Each call decodes again and returns a new
 * bitmap.
 */
#include "signin/accaunt/AccauntPictures.h"

#include <stdexcept>
#include <string>

#include "platform/display/Bitmap.h"
#include "platform/values/EmbeddedData.h"

namespace vorn::signin {

namespace {

std::shared_ptr<platform::BitmapData> decode(const std::string& file) {
  std::string name = "signin/accaunt/pictures/" + file;
  auto bytes = platform::EmbeddedData::find(name);
  // The pictures are compiled in; a missing one is a broken build.
  if (!bytes) throw std::logic_error("embedded picture missing: " + name);
  return platform::BitmapData::decode({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
}

toolkit::PictureFactory halfScale(std::string file) {
  return [file = std::move(file)] {
    auto bitmap = std::make_shared<platform::Bitmap>(decode(file), true);
    // DENSITY is a double, so this is 0.5 and not an integer 0: 88 pixels show as 44 units.
    bitmap->setScaleX(1 / AccauntPictures::DENSITY);
    bitmap->setScaleY(1 / AccauntPictures::DENSITY);
    return bitmap;
  };
}

}  // namespace

const toolkit::PictureFactory AccauntPictures::GooglePlusIcon = halfScale("google_plus.embed.png");
const toolkit::PictureFactory AccauntPictures::SocialNetworks = halfScale("social_networks.embed.png");

std::shared_ptr<platform::BitmapData> AccauntPictures::playButtonTile() { return decode("play_button.embed.png"); }

}  // namespace vorn::signin
