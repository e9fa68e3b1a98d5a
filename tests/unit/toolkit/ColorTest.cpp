/*
 * Checks a colour value that is split into four integer channels and packed back into one 32-bit
 * number, and the blending of two packed colours. The fields hold whatever is assigned to them,
 * and limits apply only on packing. The tests therefore read both the fields and the packed
 * result, because either one alone would hide where the clamping happens.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "toolkit/styles/Color.h"

using vorn::toolkit::Color;

TEST(Color, PacksUnpacksAndKeepsAlpha) {
  Color c(0xFF336699);
  EXPECT_EQ(c.alpha, 0xFF);
  EXPECT_EQ(c.red, 0x33);
  EXPECT_EQ(c.green, 0x66);
  EXPECT_EQ(c.blue, 0x99);
  EXPECT_EQ(c.color(), 0xFF336699u);
  EXPECT_EQ(c.rgb(), 0x336699u);

  c.setRgb(0xABCDEF);  // alpha untouched
  EXPECT_EQ(c.color(), 0xFFABCDEFu);

  Color zero;
  EXPECT_EQ(zero.color(), 0u);
  Color rgbOnly(0x336699);  // no alpha byte: alpha is 0
  EXPECT_EQ(rgbOnly.alpha, 0);
  EXPECT_EQ(rgbOnly.color(), 0x00336699u);
}

TEST(Color, PackingClampsEachChannel) {
  Color c;
  c.alpha = 1000;
  c.red = 300;
  c.green = -5;
  c.blue = 128;
  // 1000 and 300 pack as 0xFF, -5 packs as 0 and 128 passes through as 0x80.
  EXPECT_EQ(c.color(), 0xFFFF0080u);
  EXPECT_EQ(c.rgb(), 0xFF0080u);
  // The fields themselves keep what was put in.
  EXPECT_EQ(c.red, 300);
  EXPECT_EQ(Color::validateUnsignedByte(-1), 0);
  EXPECT_EQ(Color::validateUnsignedByte(256), 255);
  EXPECT_EQ(Color::validateUnsignedByte(17), 17);
}

TEST(Color, InvertLeavesAlphaAndDoesNotClamp) {
  Color c(0x80102030);
  c.invert();
  // Each colour channel becomes 255 minus itself: 0x10 gives 0xEF, 0x20 gives 0xDF and 0x30 gives
  // 0xCF.
  EXPECT_EQ(c.color(), 0x80EFDFCFu);
  c.red = 300;
  c.invert();
  // 255 - 300 stays in the field as -45; packing then turns it into 0, which the red mask below
  // shows.
  EXPECT_EQ(c.red, -45);
  EXPECT_EQ(c.color() & 0xFF0000u, 0u);
}

TEST(Color, AverageTruncatesEveryChannel) {
  struct Case {
    std::uint32_t from, to;
    double factor;
    bool compare;
    std::uint32_t expected;
  } cases[] = {
      {0x000000, 0x171717, 0.9, false, 0x141414},  // 23 * 0.9 = 20.7 -> 20
      {0x171717, 0xFFFFFF, 0.03, false, 0x1D1D1D}, // 23 + 232 * 0.03 = 29.96 -> 29
      {0xFF0000, 0x000000, 0.25, false, 0xBF0000}, // 255 - 63.75 = 191.25 -> 191
      {0xFF0000, 0x000000, 0.25, true, 0x3F0000},  // from the smaller: 63.75 -> 63
      {0x000000, 0xFF0000, 0.25, true, 0x3F0000},  // the same whichever colour holds it
      {0x102030, 0x102030, 0.7, true, 0x102030},   // equal channels stay
      {0x00000000, 0xFF000000, 0.5, false, 0x7F000000},  // alpha blends too
      {0x000000, 0x0000FF, 0.5, false, 0x00007F},  // default factor 0.5: 127.5 -> 127
      {0x000000, 0x0000FF, 2.0, false, 0x0000FF},  // overshoot is clamped when packed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Color::average(c.from, c.to, c.factor, c.compare), c.expected)
        << std::hex << c.from << " -> " << c.to << " by " << c.factor << (c.compare ? " compare" : "");
  }
  EXPECT_EQ(Color::average(0x000000, 0x0000FF), 0x00007Fu);
}
