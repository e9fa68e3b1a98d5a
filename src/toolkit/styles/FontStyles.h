#pragma once
// The launcher's text formats, all in the embedded Open Sans faces that the
// font module registers (families "Open Sans", "Open Sans Light" and
// "Open Sans Extrabold"; bold is a flag of the format on "Open Sans").
//
// The named formats are shared: a caller that wants to change one copies it
// first. Attributes a named format does not mention stay unset, so applying
// it to text leaves them as they are (an unset bold does not switch bold off).

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/text/TextFormat.h"

namespace vorn::toolkit {

class FontStyles {
 public:
  FontStyles() = delete;

  static constexpr const char* OPEN_SANS = "Open Sans";
  static constexpr const char* OPEN_SANS_LIGHT = "Open Sans Light";
  static constexpr const char* OPEN_SANS_EXTRABOLD = "Open Sans Extrabold";

  // Weights for getDynamicOpenSans.
  static constexpr std::uint32_t LIGHT = 0;
  static constexpr std::uint32_t NORMAL = 1;
  static constexpr std::uint32_t BOLD = 2;
  static constexpr std::uint32_t EXTRABOLD = 3;

  // The bold argument of getDynamicOpenSans: a flag on "Open Sans", or a
  // weight number that also picks the family. A bool stays a flag and any
  // integer is a weight, so getDynamicOpenSans(14, 0, 2) and (14, 0, true)
  // both give bold "Open Sans".
  class Weight {
   public:
    template <class T>
      requires std::integral<T>
    Weight(T v) {  // NOLINT(google-explicit-constructor): the call sites read as in the runtime
      if constexpr (std::is_same_v<T, bool>)
        flag_ = v;
      else
        number_ = static_cast<long long>(v);
    }
    // Family and bold flag this weight stands for.
    std::pair<std::string, bool> resolve() const;

   private:
    std::optional<bool> flag_;
    long long number_ = 0;
  };

  // A new format: family and bold from bold, the size, the colour (only its
  // low 24 bits: callers pass 0xFFFFFFFF for white), underline, alignment,
  // the margins from padding (left, right; none is 0, 0) and the leading.
  // Italic, link, target and indent stay unset.
  static platform::TextFormat getDynamicOpenSans(int size = 12, std::uint32_t color = 0, Weight bold = false,
                                                 const std::string& align = "left", bool underline = false,
                                                 double leading = 0,
                                                 std::optional<std::pair<double, double>> padding = std::nullopt);

  static const platform::TextFormat OPENSANS_HEADER_1;
  static const platform::TextFormat OPENSANS_HEADER_1_2;
  static const platform::TextFormat OPENSANS_HEADER_2;
  static const platform::TextFormat OPENSANS_HEADER_2_CENTER;
  static const platform::TextFormat OPENSANS_HEADER_3;
  static const platform::TextFormat OPENSANS_TEXT;
  static const platform::TextFormat OPENSANS_TEXT_BLACK;
  static const platform::TextFormat OPENSANS_TEXT_GREY;
  static const platform::TextFormat OPENSANS_TEXT_BEIGE;
  static const platform::TextFormat OPENSANS_TEXT_RED;
  static const platform::TextFormat OPENSANS_MINI_TEXT;
  static const platform::TextFormat OPENSANS_PROGRESS_BAR_TEXT;
  static const platform::TextFormat OPENSANS_CHAT_TABS_UP;
  static const platform::TextFormat OPENSANS_CHAT_TABS_UP_LITTLE;
  static const platform::TextFormat OPENSANS_CHAT_TABS_OVER;
  static const platform::TextFormat OPENSANS_TOOLTIP_CAPTION;
  static const platform::TextFormat OPENSANS_TOOLTIP_DESCRIPTION;
};

}  // namespace vorn::toolkit
