#pragma once
// Upper-casing of UTF-8 text without the C library's locale (whose tables
// depend on what the machine has installed). Covers the scripts the
// launcher's texts are written in: ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic; other characters stay as they are. One character maps to
// one character (no "ß" -> "SS"), so lengths in characters do not change.

#include <string>
#include <string_view>

namespace vorn::toolkit {

char32_t toUpperCase(char32_t c);
std::string toUpperCase(std::string_view utf8);

}  // namespace vorn::toolkit
