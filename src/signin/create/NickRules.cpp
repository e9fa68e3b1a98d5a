/*
 * Decodes the nickname to code points and tests the rules one after another, returning at the
 * first that fails. The order matters for more than the message: the first and last characters are
 * read only once the text is known not to be empty.
 */
#include "signin/create/NickRules.h"

#include <cstddef>

#include "platform/values/Utf8.h"

namespace vorn::signin {

namespace {

bool isLatin(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
// ё and Ё lie outside the ranges а-я and А-Я, so they are tested by themselves.
bool isRussian(char32_t c) { return (c >= U'а' && c <= U'я') || (c >= U'А' && c <= U'Я') || c == U'ё' || c == U'Ё'; }
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isSpecial(char32_t c) { return c == U'_' || c == U'-'; }
bool isAllowed(char32_t c) { return isLatin(c) || isRussian(c) || isDigit(c) || isSpecial(c); }

std::size_t utf16Length(const std::u32string& s) {
  std::size_t n = 0;
  for (char32_t c : s) n += c > 0xFFFF ? 2 : 1;
  return n;
}

}  // namespace

std::string NickRules::check(std::string_view nick) {
  // Bytes that are not UTF-8 decode as U+FFFD, which no rule allows.
  const std::u32string s = platform::utf8ToCodePoints(nick);
  const std::size_t length = utf16Length(s);
  if (s.empty()) return "enter";
  if (length < MIN_LENGTH) return "short";
  if (length > MAX_LENGTH) return "long";
  bool latin = false, russian = false;
  for (char32_t c : s) {
    // A pass of its own, so "a!b c" gives "spaces" although the "!" comes first.
    if (c == U' ') return "spaces";
  }
  for (char32_t c : s) {
    if (!isAllowed(c)) return "bad_chars";
    latin = latin || isLatin(c);
    russian = russian || isRussian(c);
  }
  if (latin && russian) return "rus_eng";
  if (isSpecial(s.front())) return "bad_begin";
  if (isSpecial(s.back())) return "bad_end";
  for (std::size_t i = 1; i < s.size(); ++i)
    if (isSpecial(s[i - 1]) && isSpecial(s[i])) return "spec_dup";
  // A run of digits with something else on both sides.
  for (std::size_t i = 0; i < s.size();) {
    if (!isDigit(s[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < s.size() && isDigit(s[end])) ++end;
    // "ab12cd" and "a1_b" fail here, while "12ab", "ab12" and "1234" pass.
    if (i > 0 && end < s.size()) return "digits";
    i = end;
  }
  return "success";
}

}  // namespace vorn::signin
