/*
 * Lays out a ticked check box and, to its right, a wrapping HTML label whose localized text is
 * filled in with the web host passed to the constructor.
 */
#include "signin/create/RulesView.h"

#include "locale/l10n.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::signin {

RulesView::RulesView(const std::string& publicWebHost) {
  box_ = std::make_shared<toolkit::WhiteCheckBox>();
  box_->setY(2);
  box_->setSelected(true);
  box_->buttonMode = true;
  addChild(box_);

  text_ = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(14, 0x1E1A16));
  text_->setMultiline(true);
  text_->setWordWrap(true);
  text_->setAutoSize("left");
  text_->setWidth(TEXT_WIDTH);
  // Taps reach the links; the text itself is not for selecting.
  text_->mouseEnabled = true;
  // The label runs from x = 24 to 24 + 520 = 544.
  text_->setX(TEXT_X);
  text_->setHtmlText(l10n("creator_confirm_1", publicWebHost));
  addChild(text_);
}

}  // namespace vorn::signin
