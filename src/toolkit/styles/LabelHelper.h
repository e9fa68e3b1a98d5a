#pragma once
// The one factory of the launcher's labels: plain, non-interactive,
// single-line text fields drawn with the embedded faces only.

#include <memory>
#include <optional>

#include "platform/display/TextField.h"
#include "platform/text/TextFormat.h"

namespace vorn::toolkit {

class LabelHelper {
 public:
  LabelHelper() = delete;

  // Embedded fonts (unless embedFonts is false), advanced anti-aliasing, no
  // grid fitting, not selectable, no pointer input, no word wrap, one line,
  // and format (when given) as the default text format.
  static std::shared_ptr<platform::TextField> createLabel(const std::optional<platform::TextFormat>& format = {},
                                                          bool embedFonts = true);
};

}  // namespace vorn::toolkit
