#pragma once
// The local rules a nickname must pass before the server is asked about it,
// tested in a fixed order; the first that matches gives the result, whose
// message is the locale text "nick_" + result. "success" means every rule
// passed.
//
// Allowed: the 33 Russian letters in both cases (with ё/Ё), Latin a-z and
// A-Z, digits, "_" and "-"; nothing else, no letters with diacritics.
// Lengths count UTF-16 units, as the game's text fields do.

#include <string>
#include <string_view>

namespace vorn::signin {

class NickRules {
 public:
  NickRules() = delete;

  static constexpr int MIN_LENGTH = 2;
  static constexpr int MAX_LENGTH = 12;

  // "enter", "short", "long", "spaces", "bad_chars", "rus_eng", "bad_begin",
  // "bad_end", "spec_dup", "digits" or "success".
  static std::string check(std::string_view nick);
  // The locale key of a result's message.
  static std::string messageKey(const std::string& result) { return "nick_" + result; }
};

}  // namespace vorn::signin
