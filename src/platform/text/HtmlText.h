#pragma once
// The small HTML subset of marked-up texts: <a href target>, <b>, <i>, <u>,
// <font face size color>, <br>, <p align>. Unknown tags are dropped and
// their content kept; a closing tag without its opening one is ignored;
// tags left open end with the text. Entities: &lt; &gt; &amp; &quot; &apos;
// &nbsp; and numeric ones. A "<" that starts no complete tag is text.
// Sizes may be relative ("+2"); colours are "#RRGGBB" (or "0xRRGGBB").

#include <string>
#include <string_view>

#include "platform/text/StyledText.h"
#include "platform/text/TextFormat.h"

namespace vorn::platform {

class HtmlText {
 public:
  // Parses html over base, which must be fully resolved.
  static StyledText parse(std::string_view html, const TextFormat& base);
  // Writes styled text back as markup of the same subset.
  static std::string write(const StyledText& text);
};

}  // namespace vorn::platform
