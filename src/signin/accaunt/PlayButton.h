#pragma once
// The large Play button of the account chooser and the creation form: the
// Play texture repeated over a 529 x 66 rounded bar with the label
// "ИГРАТЬ" on it. The face is built when the button joins the screen and
// released (texture and all) when it leaves. It is pressed like any display
// object: listen for its "click". While held down the face sinks a little.

#include <memory>

#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/events/ListenerGroup.h"

namespace vorn::signin {

class PlayButton : public platform::Sprite {
 public:
  static constexpr double WIDTH = 529;
  static constexpr double HEIGHT = 66;
  static constexpr double CORNER = 12;
  static constexpr const char* LABEL = "ИГРАТЬ";

  PlayButton();
  ~PlayButton() override;

  bool enabled() const { return enabled_; }
  // False shows the face through the grey-scale filter; presses still
  // arrive (nothing in the launcher turns the button off).
  void setEnabled(bool value);

  // The face and its label while on the screen, else null.
  const std::shared_ptr<platform::Sprite>& face() const { return face_; }
  const std::shared_ptr<platform::TextField>& label() const { return label_; }

  // Stops listening and releases the face; a second call does nothing.
  void dispose();

 private:
  void build();
  void release();
  void sink(bool down);

  bool enabled_ = true;
  bool disposed_ = false;
  std::shared_ptr<platform::Sprite> face_;
  std::shared_ptr<platform::TextField> label_;
  platform::ListenerGroup listeners_;
};

}  // namespace vorn::signin
