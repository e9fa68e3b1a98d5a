/*
 * Checks upper-casing across Cyrillic, Latin and Greek; ÷ lies 0x20 above × like a letter pair yet
 * must stay, and ÿ has its capital outside Latin-1.
 */
#include <gtest/gtest.h>

#include "toolkit/utils/TextCase.h"

using vorn::toolkit::toUpperCase;

TEST(TextCase, UpperCaseOfTheLaunchersScripts) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Загружаемся", "ЗАГРУЖАЕМСЯ"},
      {"ёжик и ѓ", "ЁЖИК И Ѓ"},
      {"Play now, 100%!", "PLAY NOW, 100%!"},
      {"café ÿ", "CAFÉ Ÿ"},
      {"łódź", "ŁÓDŹ"},
      {"αβγ ς", "ΑΒΓ Σ"},
      {"ЭНЕРГИЯ\nуже", "ЭНЕРГИЯ\nУЖЕ"},
      {"数字 ÷ ×", "数字 ÷ ×"},
  };
  for (const auto& c : cases) EXPECT_EQ(toUpperCase(c.in), c.out) << c.in;
}
