/*
 * Makes a text field and sets it up as a label; it is returned without text or a parent.
 */
#include "toolkit/styles/LabelHelper.h"

namespace vorn::toolkit {

std::shared_ptr<platform::TextField> LabelHelper::createLabel(const std::optional<platform::TextFormat>& format,
                                                              bool embedFonts) {
  auto label = std::make_shared<platform::TextField>();
  label->embedFonts = embedFonts;
  label->antiAliasType = "advanced";
  label->gridFitType = "none";
  label->setSelectable(false);
  label->mouseEnabled = false;
  label->setWordWrap(false);
  label->setMultiline(false);
  // Applies to text set afterwards; without a format the field keeps its own default.
  if (format) label->setDefaultTextFormat(*format);
  return label;
}

}  // namespace vorn::toolkit
