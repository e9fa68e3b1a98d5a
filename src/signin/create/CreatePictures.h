#pragma once
// The pictures of the creation form, compiled in: the two factions' banners
// and the six avatars (three male, three female). Drawn at twice their
// design size; each call gives a fresh bitmap scaled by one half, smoothed.

#include <memory>

#include "platform/display/Bitmap.h"

namespace vorn::signin {

class CreatePictures {
 public:
  CreatePictures() = delete;

  static constexpr double DENSITY = 2;
  static constexpr double FRACTION_WIDTH = 172;
  static constexpr double FRACTION_HEIGHT = 240;
  static constexpr double AVATAR_SIZE = 76;

  // number 1 or 2; anything else throws std::out_of_range.
  static std::shared_ptr<platform::Bitmap> fraction(int number);
  // number 1 to 3; anything else throws std::out_of_range.
  static std::shared_ptr<platform::Bitmap> male(int number);
  static std::shared_ptr<platform::Bitmap> female(int number);
};

}  // namespace vorn::signin
