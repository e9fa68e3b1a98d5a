#pragma once
// One button of a RadioButtonGroup: a container that knows its index in the
// group and whether it is the chosen one. Its look is made by create() when
// the group calls draw(); a press selects it, which dispatches a bubbling
// "select" that the group turns into its choice.
//
// The base look of the choice is opacity: 1 selected, 0.5 not. Writing
// selected always redraws that look, also when the value does not change.

#include <cstdint>
#include <memory>

#include "platform/display/Sprite.h"

namespace vorn::toolkit {

class RadioButton : public platform::Sprite {
 public:
  static constexpr const char* SELECT = "select";

  explicit RadioButton(std::uint32_t id);
  ~RadioButton() override;

  std::uint32_t id() const { return id_; }
  bool selected() const { return selected_; }
  void setSelected(bool value);

  // Makes the look and puts it below everything else.
  void draw();
  // The look while the button has one, else null.
  const std::shared_ptr<platform::DisplayObject>& content() const { return content_; }

  // Stops listening for presses and lets go of the look (it stays attached;
  // a picture's pixels are released).
  virtual void dispose();

 protected:
  virtual std::shared_ptr<platform::DisplayObject> create() { return nullptr; }
  virtual void drawSelect();
  virtual void drawUnselect();
  // What a press does: here, select the button and say so.
  virtual void select();

 private:
  std::uint32_t id_;
  bool selected_ = false;
  std::shared_ptr<platform::DisplayObject> content_;
  platform::ListenerHandle press_;
};

}  // namespace vorn::toolkit
