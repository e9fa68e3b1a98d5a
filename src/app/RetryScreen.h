#pragma once
// What the player sees while the launcher waits to run the resources stage
// again (the resource map could not be obtained, or the game could not be
// started): the error picture, as on the maintenance screen, and a line that
// counts the seconds down to the next attempt. Without it the screen would
// stay black for up to half a minute with no sign that anything happens.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/loop/Timer.h"

namespace vorn::app {

class RetryScreen : public platform::Sprite {
 public:
  // textKey names a string with "%1" for the seconds left.
  RetryScreen(std::string textKey, std::int64_t pauseMs);
  ~RetryScreen() override;

  const std::shared_ptr<platform::TextField>& label() const { return _label; }
  int secondsLeft() const { return _secondsLeft; }

 private:
  void layout();
  void tick();
  void showText();

  std::string _textKey;
  int _secondsLeft;
  std::shared_ptr<platform::Bitmap> _picture;
  std::shared_ptr<platform::TextField> _label;
  std::unique_ptr<platform::Timer> _timer;
  platform::ListenerHandle _addedToStage;
  platform::ListenerHandle _tickHandle;
};

}  // namespace vorn::app
