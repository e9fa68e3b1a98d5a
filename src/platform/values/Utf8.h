#pragma once
// Text is UTF-8 at the interfaces and code points inside text fields, so
// that indexes, maxChars and selections count characters. Invalid bytes
// decode as U+FFFD.

#include <string>
#include <string_view>

namespace vorn::platform {

std::u32string utf8ToCodePoints(std::string_view text);
std::string codePointsToUtf8(std::u32string_view text);
void appendUtf8(std::string& out, char32_t cp);

}  // namespace vorn::platform
