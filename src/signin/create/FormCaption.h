#pragma once
// The caption above a choice of the creation form (the faction, the avatar):
// one look for every group, so the form reads as one piece.

#include <memory>

#include "platform/display/TextField.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"

namespace vorn::signin {

inline std::shared_ptr<platform::TextField> formCaption(const char* text) {
  auto caption = toolkit::LabelHelper::createLabel(toolkit::FontStyles::getDynamicOpenSans(14, 0x1E1A16, true));
  caption->setAutoSize("left");
  caption->setText(text);
  return caption;
}

}  // namespace vorn::signin
