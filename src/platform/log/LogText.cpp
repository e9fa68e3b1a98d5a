/*
 * Makes text fit for one log line in two steps: a scan for the first character that needs an
 * escape and, only if there is one, a rebuild into a new string. Both sort the text alike into
 * printable ASCII, other ASCII and decoded UTF-8 sequences. They must stay in agreement, because
 * the scan alone decides whether the rebuild happens.
 */
#include "platform/log/LogText.h"

#include <cstdint>

namespace vorn::platform {

namespace {

// The length of the well-formed UTF-8 sequence at s[i] and its code point, or
// 0 when the bytes there are not one (overlong forms and surrogates
// included).
std::size_t utf8At(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n;
  std::uint32_t min;
  // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only begin overlong forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: D0 96 gives 0x10, then 0x416.
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool escapedPoint(std::uint32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

constexpr const char* kHex = "0123456789abcdef";

}  // namespace

bool needsLogEscape(std::string_view text) noexcept {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      ++i;
      continue;
    }
    if (c < 0x80) return true;
    std::uint32_t cp = 0;
    const std::size_t n = utf8At(text, i, cp);
    if (n == 0 || escapedPoint(cp)) return true;
    i += n;
  }
  return false;
}

std::string escapeLogText(std::string_view text) {
  if (!needsLogEscape(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
      }
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t n = utf8At(text, i, cp);
    // Only one byte is consumed, so a valid character right after a broken sequence is still kept.
    if (n == 0) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
    } else if (escapedPoint(cp)) {
      out += "\\u";
      // Four digits are enough, as no code point escapedPoint() accepts exceeds 0x2069.
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
      i += n;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace vorn::platform
