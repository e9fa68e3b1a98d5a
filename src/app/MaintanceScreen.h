#pragma once
// What the player sees when the launcher cannot start: the error picture,
// 20 units from the top and centred across the design surface. No text, no
// controls; the launcher stays here.

#include <memory>

#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"

namespace vorn::app {

class MaintanceScreen : public platform::Sprite {
 public:
  static constexpr const char* PICTURE = "pictures/error.jpg";
  static constexpr double TOP = 20;

  MaintanceScreen();

  // Null until the screen is on the stage (or when the picture is missing).
  const std::shared_ptr<platform::Bitmap>& picture() const { return _picture; }

 private:
  void layout();

  std::shared_ptr<platform::Bitmap> _picture;
  platform::ListenerHandle _addedToStage;
};

}  // namespace vorn::app
