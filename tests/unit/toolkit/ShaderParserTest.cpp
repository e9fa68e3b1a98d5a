/*
 * Checks the path from a shader's hexadecimal text to bytes, and from bytes to a description of
 * its parameters, then the edge shadow shader built on it. getShaderCode is lenient and turns
 * unreadable pieces into zeros, whereas describe throws on a damaged program. The shader tests
 * cover the opacity ramp and the reuse of snapshots.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "toolkit/shaders/DropLineShadowShader.h"
#include "toolkit/shaders/ShaderParser.h"

using vorn::toolkit::DropLineShadowShader;
using vorn::toolkit::ShaderParser;
using Bytes = std::vector<std::uint8_t>;

TEST(ShaderParser, HexTextToWords) {
  // Each piece between whitespace becomes one 16-bit word, high byte first, so "A5" gives 00 A5.
  // An empty piece counts as a zero word, which is why the empty text still yields two bytes and
  // "ff " yields four. One bad digit zeroes its whole piece: "12g4" does not keep the 12.
  struct Case {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"a501 0000", {0xA5, 0x01, 0x00, 0x00}},
      {"A5", {0x00, 0xA5}},
      {"a501  0001", {0xA5, 0x01, 0x00, 0x00, 0x00, 0x01}},  // the empty piece between two blanks
      {"a501\n\t7f", {0xA5, 0x01, 0x00, 0x00, 0x00, 0x7F}},  // every whitespace character splits
      {"zz 12g4 00ff", {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}},  // not hexadecimal: 0
      {"12345", {0x23, 0x45}},                                 // longer pieces keep their low 16 bits
      {"", {0x00, 0x00}},
      {"ff ", {0x00, 0xFF, 0x00, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(ShaderParser::getShaderCode(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(ShaderParser, StoredEdgeShadowProgramDescribesItself) {
  DropLineShadowShader shader;
  EXPECT_EQ(shader.byteCode, ShaderParser::getShaderCode(DropLineShadowShader::programText()));
  const auto& d = shader.description();
  EXPECT_EQ(d.name, "DropLineShadowShader");
  EXPECT_EQ(d.nameSpace, "ru.vorn.shaders");
  EXPECT_EQ(d.version, 1);
  EXPECT_FALSE(d.vendor.empty());
  ASSERT_EQ(d.parameters.size(), 2u);
  const auto* color = d.parameter("color");
  // Must be an ASSERT: the lookup returns a pointer, and the next lines dereference it.
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->defaultValue, (std::vector<double>{0, 0, 0, 1}));
  EXPECT_EQ(color->minValue, (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(color->maxValue, (std::vector<double>{1, 1, 1, 1}));
  const auto* width = d.parameter("width");
  ASSERT_NE(width, nullptr);
  EXPECT_EQ(width->defaultValue, (std::vector<double>{20}));
  EXPECT_EQ(width->minValue, (std::vector<double>{0}));
  EXPECT_TRUE(std::isinf(width->maxValue.at(0)));
}

TEST(ShaderParser, DescribeRefusesDamagedPrograms) {
  Bytes good = ShaderParser::getShaderCode(DropLineShadowShader::programText());
  EXPECT_THROW(ShaderParser::describe(ShaderParser::getShaderCode("a501 0000")), std::invalid_argument);
  // The cuts run from a few bytes to a program lacking just its last two, so a loss at the very
  // end has to be noticed too.
  for (std::size_t cut : {std::size_t(4), std::size_t(9), good.size() / 2, good.size() - 2}) {
    Bytes cutShort(good.begin(), good.begin() + cut);
    EXPECT_THROW(ShaderParser::describe(cutShort), std::invalid_argument) << cut;
  }
  // A copy with one byte changed, so the refusal can come only from that length.
  Bytes longSection = good;
  longSection[7] = 0xFF;  // the first section claims more bytes than there are
  EXPECT_THROW(ShaderParser::describe(longSection), std::invalid_argument);
}

TEST(DropLineShadowShader, OpacityRampAndParameters) {
  DropLineShadowShader shader(0x336699, 0.5, 8);
  EXPECT_EQ(shader.color(), 0x336699u);
  EXPECT_EQ(shader.width(), 8);
  // 0.5 is 127.5 255ths: held as 127.
  EXPECT_DOUBLE_EQ(shader.alpha(), 127 / 255.0);
  const auto& c = shader.parameter("color");
  ASSERT_EQ(c.size(), 4u);
  EXPECT_DOUBLE_EQ(c[0], 0x33 / 255.0);
  EXPECT_DOUBLE_EQ(c[3], 127 / 255.0);

  for (double x : {0.0, 2.0, 4.0, 8.0}) {
    // Opacity grows linearly from 0 at x = 0 to the full alpha at x = width: with width 8, x = 2
    // gives a quarter of 127/255. Blue stays 0x99/255 even where the opacity is 0, so the colour
    // is not multiplied by alpha.
    auto px = shader.program()(x, 123, shader);  // y plays no part
    EXPECT_DOUBLE_EQ(px.a, 127 / 255.0 * x / 8) << x;
    EXPECT_DOUBLE_EQ(px.b, 0x99 / 255.0);
  }
  shader.setAlpha(0.2);
  EXPECT_DOUBLE_EQ(shader.alpha(), 51 / 255.0);
}

TEST(DropLineShadowShader, SnapshotsKeepTheirSettings) {
  DropLineShadowShader shader;
  shader.setWidth(6);
  auto six = shader.snapshot();
  shader.setWidth(4);
  auto four = shader.snapshot();
  EXPECT_EQ(six->parameterAt("width", 0), 6);
  EXPECT_EQ(four->parameterAt("width", 0), 4);
  shader.setWidth(6);
  // Compares pointers, not contents: returning to width 6 must find the same object although width
  // 4 was used in between. The opacity belongs to the setting as well, so changing it alone gives
  // another snapshot.
  EXPECT_EQ(shader.snapshot(), six);  // made once per setting and reused
  shader.setAlpha(0.5);
  EXPECT_NE(shader.snapshot(), six);
}
