#pragma once
// The game server choice of the creation form: a drop-down of the four
// servers "Сервер Альфа", "Сервер Бета", "Сервер Чарли" and "Сервер Дельта"
// (server numbers 1 to 4, currentId + 1), one chosen at random to begin
// with. Dressed darker than the toolkit's plain combo box, with an arrow.

#include <memory>

#include "toolkit/controls/radiobuttons/ComboBox.h"

namespace vorn::signin {

class ServerGroup : public toolkit::ComboBox {
 public:
  static constexpr double WIDTH = 191;
  static constexpr double HEIGHT = 40;

  static std::shared_ptr<ServerGroup> create() { return RadioButtonGroup::create<ServerGroup>(); }

  // Use create().
  ServerGroup();

 protected:
  std::shared_ptr<toolkit::RadioButton> createButton(std::uint32_t index) override;
  void build() override;
};

}  // namespace vorn::signin
