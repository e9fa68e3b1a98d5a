#pragma once
// The rules line of the creation form: a tick box, ticked to begin with,
// and beside it "Я полностью принимаю правила игры и пользовательское
// соглашение" with its two links to the game's public web pages (opened in
// a new window by the runtime's link handler). Each tap on the box toggles
// it; the form may be sent only while it is ticked.

#include <memory>
#include <string>

#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "toolkit/controls/radiobuttons/WhiteCheckBox.h"

namespace vorn::signin {

class RulesView : public platform::Sprite {
 public:
  static constexpr double TEXT_WIDTH = 520;
  static constexpr double TEXT_X = 24;

  // publicWebHost: the game's public web address the rules pages hang
  // below ("https://www.example"), without a trailing slash.
  explicit RulesView(const std::string& publicWebHost);

  // True while the box is ticked.
  bool success() const { return box_->selected(); }

  const std::shared_ptr<toolkit::WhiteCheckBox>& checkBox() const { return box_; }
  const std::shared_ptr<platform::TextField>& text() const { return text_; }

  // Nothing to release: the box and the text go with the view.
  void dispose() {}

 private:
  std::shared_ptr<toolkit::WhiteCheckBox> box_;
  std::shared_ptr<platform::TextField> text_;
};

}  // namespace vorn::signin
