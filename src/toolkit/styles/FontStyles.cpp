/*
 * Makes text formats in two ways: shared constants built by a helper that sets just family, size,
 * colour, bold and alignment, and a call that returns a fresh format with underline, margins and
 * leading set too. The call first has its weight resolved into a family and a bold flag. The
 * constants are filled at run time, so the static initialisation of other source files can't rely
 * on them.
 */
#include "toolkit/styles/FontStyles.h"

namespace vorn::toolkit {

namespace {

using platform::TextFormat;

TextFormat named(const char* family, double size, std::uint32_t color, std::optional<bool> bold,
                 const char* align) {
  TextFormat f;
  f.font = family;
  f.size = size;
  f.color = color;
  f.bold = bold;
  f.align = align;
  return f;
}

// Differs from false, which switches bold off in the text the format is applied to.
constexpr std::optional<bool> kUnset = std::nullopt;

}  // namespace

std::pair<std::string, bool> FontStyles::Weight::resolve() const {
  // This tests whether a flag was given, not its value: false yields regular Open Sans, while the
  // integer 0 goes on to LIGHT.
  if (flag_) return {OPEN_SANS, *flag_};
  switch (number_) {
    case LIGHT:
      // Light and extrabold are families of their own, so the bold flag stays off for them.
      return {OPEN_SANS_LIGHT, false};
    case BOLD:
      return {OPEN_SANS, true};
    case EXTRABOLD:
      return {OPEN_SANS_EXTRABOLD, false};
    // Numbers outside 0 to 3, such as 7 or -1, are treated as NORMAL.
    case NORMAL:
    default:
      return {OPEN_SANS, false};
  }
}

TextFormat FontStyles::getDynamicOpenSans(int size, std::uint32_t color, Weight bold, const std::string& align,
                                          bool underline, double leading,
                                          std::optional<std::pair<double, double>> padding) {
  auto [family, isBold] = bold.resolve();
  auto [left, right] = padding.value_or(std::pair<double, double>{0, 0});
  TextFormat f;
  f.font = family;
  f.size = size;
  f.color = color & 0xFFFFFFu;
  // Bold is set here even when false, so applying the format also removes bold.
  f.bold = isBold;
  f.underline = underline;
  f.align = align;
  f.leftMargin = left;
  f.rightMargin = right;
  f.leading = leading;
  return f;
}

const TextFormat FontStyles::OPENSANS_HEADER_1 = named(OPEN_SANS, 30, 0xFFFFFF, true, "left");
const TextFormat FontStyles::OPENSANS_HEADER_1_2 = named(OPEN_SANS, 24, 0xFFFFFF, true, "left");
const TextFormat FontStyles::OPENSANS_HEADER_2 = named(OPEN_SANS, 18, 0xFFFFFF, true, "left");
const TextFormat FontStyles::OPENSANS_HEADER_2_CENTER = named(OPEN_SANS, 18, 0xFFFFFF, true, "center");
const TextFormat FontStyles::OPENSANS_HEADER_3 = named(OPEN_SANS_LIGHT, 14, 0xFFFFFF, kUnset, "left");
const TextFormat FontStyles::OPENSANS_TEXT = named(OPEN_SANS_LIGHT, 12, 0xFFFFFF, kUnset, "left");
const TextFormat FontStyles::OPENSANS_TEXT_BLACK = named(OPEN_SANS_LIGHT, 12, 0x000000, kUnset, "left");
const TextFormat FontStyles::OPENSANS_TEXT_GREY = named(OPEN_SANS, 12, 0xBBBBBB, false, "left");
const TextFormat FontStyles::OPENSANS_TEXT_BEIGE = named(OPEN_SANS_LIGHT, 12, 0xFBF1CE, kUnset, "left");
const TextFormat FontStyles::OPENSANS_TEXT_RED = named(OPEN_SANS, 12, 0xFF3300, true, "left");
const TextFormat FontStyles::OPENSANS_MINI_TEXT = named(OPEN_SANS, 12, 0xFFFFFF, kUnset, "left");
const TextFormat FontStyles::OPENSANS_PROGRESS_BAR_TEXT = named(OPEN_SANS, 12, 0xFFFFFF, true, "center");
const TextFormat FontStyles::OPENSANS_CHAT_TABS_UP = named(OPEN_SANS, 12, 0x989898, false, "center");
const TextFormat FontStyles::OPENSANS_CHAT_TABS_UP_LITTLE = named(OPEN_SANS, 12, 0xDDDDDD, false, "center");
const TextFormat FontStyles::OPENSANS_CHAT_TABS_OVER = named(OPEN_SANS, 12, 0xFFFFFF, false, "center");
const TextFormat FontStyles::OPENSANS_TOOLTIP_CAPTION = named(OPEN_SANS_LIGHT, 12, 0xFBF1CE, true, "left");
const TextFormat FontStyles::OPENSANS_TOOLTIP_DESCRIPTION = named(OPEN_SANS_LIGHT, 12, 0xFFFFFF, false, "left");

}  // namespace vorn::toolkit
