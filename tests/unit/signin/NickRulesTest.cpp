#include <gtest/gtest.h>

#include "signin/create/NickRules.h"

using vorn::signin::NickRules;

TEST(NickRules, EveryRuleInItsOrder) {
  struct Case {
    const char* nick;
    const char* result;
  };
  const Case cases[] = {
      {"", "enter"},
      {"a", "short"},
      {"ж", "short"},
      {"abcdefghijklm", "long"},
      {"абвгдежзийклм", "long"},
      {"ab cd", "spaces"},
      {" ", "short"},
      {"a b$", "spaces"},  // a space wins over a bad character
      {"ab$c", "bad_chars"},
      {"abcä", "bad_chars"},  // letters with diacritics are not Latin
      {"ab\xff", "bad_chars"},  // not UTF-8
      {"😀", "bad_chars"},     // one character, two units: long enough, not allowed
      {"abcж_", "rus_eng"},  // mixing comes before the end rule
      {"-abc", "bad_begin"},
      {"_a", "bad_begin"},
      {"abc_", "bad_end"},
      {"ab_-cd", "spec_dup"},
      {"ab--cd", "spec_dup"},
      {"ab1c", "digits"},
      {"a1b2", "digits"},
      {"12abc", "success"},
      {"abc12", "success"},
      {"1abc2", "success"},
      {"123", "success"},
      {"Ёжик_в-Тумане", "long"},
      {"Ёжик_в-Тума", "success"},
      {"Vasya_Pupkin", "success"},
  };
  for (const auto& c : cases) EXPECT_EQ(NickRules::check(c.nick), c.result) << c.nick;
  EXPECT_EQ(NickRules::messageKey("rus_eng"), "nick_rus_eng");
}
