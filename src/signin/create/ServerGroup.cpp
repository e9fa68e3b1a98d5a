/*
 * Builds a four-entry combo box with its own sizes, colours and painted select bar. The
 * constructor sets the measures and font of the whole control, createButton() dresses each row on
 * top of what the base class made, and build() repaints the select box, so the base build() has to
 * run first.
 */
#include "signin/create/ServerGroup.h"

#include <cmath>

#include "locale/l10n.h"
#include "platform/display/Matrix.h"
#include "platform/display/Shape.h"
#include "toolkit/controls/radiobuttons/ComboBoxButton.h"

namespace vorn::signin {

ServerGroup::ServerGroup()
    : ComboBox({l10n("server_1"), l10n("server_2"), l10n("server_3"), l10n("server_4")}) {
  measureWidth = WIDTH;
  measureHeight = HEIGHT;
  fontSize = 16;
  fontColor = 0xFFFFFF;
}

std::shared_ptr<toolkit::RadioButton> ServerGroup::createButton(std::uint32_t index) {
  auto row = std::dynamic_pointer_cast<toolkit::ComboBoxButton>(ComboBox::createButton(index));
  row->measureWidth = WIDTH;
  row->measureHeight = HEIGHT;
  // Rows are stacked by index: with a padY of 0, row 2 starts at y = 80.
  row->setY((HEIGHT + padY) * index);
  row->fontSize = 16;
  row->fontColor = 0xFFFFFF;
  row->oddColor = 0x2A3036;
  row->evenColor = 0x20252A;
  row->textPadX = 12;
  row->buttonMode = true;
  return row;
}

void ServerGroup::build() {
  ComboBox::build();
  // The select box: a dark bar with a light top edge and a down arrow.
  auto& g = selectBox()->graphics();
  g.clear();
  platform::Matrix box;
  // The quarter turn makes the gradient run from top to bottom.
  box.createGradientBox(WIDTH, HEIGHT, M_PI / 2);
  g.lineStyle(1, 0x0B0D0F, 1);
  g.beginGradientFill("linear", {0x3A424A, 0x1A1E22}, {1, 1}, {0, 255}, box);
  g.drawRoundRect(0, 0, WIDTH, HEIGHT, 8, 8);
  g.endFill();
  // Ends the outline, so the highlight and the arrow are drawn without a border.
  g.lineStyle();
  g.beginFill(0xFFFFFF, 0.12);
  g.drawRect(4, 1, WIDTH - 8, 1);
  g.endFill();
  g.beginFill(0xFF9A2E);
  g.moveTo(WIDTH - 24, 16);
  g.lineTo(WIDTH - 12, 16);
  g.lineTo(WIDTH - 18, 24);
  g.lineTo(WIDTH - 24, 16);
  g.endFill();
  selectBox()->buttonMode = true;
  selectLabel()->setX(12);
  selectRandom();
}

}  // namespace vorn::signin
