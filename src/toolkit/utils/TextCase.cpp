#include "toolkit/utils/TextCase.h"

#include "platform/values/Utf8.h"

namespace vorn::toolkit {

char32_t toUpperCase(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c < 0xB5) return c;
  if (c == 0xB5) return 0x039C;                                 // micro sign -> Greek capital mu
  if ((c >= 0xE0 && c <= 0xFE) && c != 0xF7) return c - 0x20;  // Latin-1 letters
  if (c == 0xFF) return 0x0178;
  // Latin Extended-A: capital and small letters alternate, in two runs
  // (even-odd from U+0100, odd-even from U+0139 to U+0148 and U+0179).
  if (c >= 0x0100 && c <= 0x0137) return (c & 1) ? c - 1 : c;
  if (c >= 0x0139 && c <= 0x0148) return (c & 1) ? c : c - 1;
  if (c >= 0x014A && c <= 0x0177) return (c & 1) ? c - 1 : c;
  if (c >= 0x0179 && c <= 0x017E) return (c & 1) ? c : c - 1;
  if (c == 0x017F) return U'S';
  // Greek.
  if (c == 0x03C2) return 0x03A3;  // final sigma
  if (c >= 0x03B1 && c <= 0x03C9) return c - 0x20;
  if (c == 0x03AC) return 0x0386;
  if (c >= 0x03AD && c <= 0x03AF) return c - 0x25;
  if (c == 0x03CC) return 0x038C;
  if (c == 0x03CD || c == 0x03CE) return c - 0x3F;
  if (c == 0x03CA || c == 0x03CB) return c - 0x20;
  // Cyrillic.
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
  if (c >= 0x0460 && c <= 0x0481) return (c & 1) ? c - 1 : c;
  if (c >= 0x048A && c <= 0x04BF) return (c & 1) ? c - 1 : c;
  if (c == 0x04CF) return 0x04C0;
  if (c >= 0x04C1 && c <= 0x04CE) return (c & 1) ? c : c - 1;
  if (c >= 0x04D0 && c <= 0x052F) return (c & 1) ? c - 1 : c;
  return c;
}

std::string toUpperCase(std::string_view utf8) {
  std::u32string chars = platform::utf8ToCodePoints(utf8);
  for (auto& c : chars) c = toUpperCase(c);
  return platform::codePointsToUtf8(chars);
}

}  // namespace vorn::toolkit
