#pragma once
// Stored per-pixel programs are kept as hexadecimal text (16-bit words
// separated by whitespace) and turned back into bytes here.
//
// The bytes hold the program's description, which describe() reads:
//   "VSH1", then sections of (tag, byte length, payload padded to even),
//   all 16-bit big-endian: 1 name, 2 namespace, 3 vendor (each a 16-bit
//   length and UTF-8 bytes), 4 version (one word), 0x10 a parameter
//   (component count, name, then minimum, maximum and default values as
//   32-bit big-endian floats), 0 the end. The pixel function itself is
//   native code that reads the same parameters.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::toolkit {

struct ShaderParameterInfo {
  std::string name;
  std::vector<double> minValue;
  std::vector<double> maxValue;
  std::vector<double> defaultValue;
};

struct ShaderDescription {
  std::string name;
  std::string nameSpace;
  std::string vendor;
  int version = 0;
  std::vector<ShaderParameterInfo> parameters;
  const ShaderParameterInfo* parameter(const std::string& name) const;
};

class ShaderParser {
 public:
  ShaderParser() = delete;

  // Splits at every single whitespace character and writes each piece as a
  // 16-bit word, high byte first (pieces over four digits keep their low 16
  // bits). A piece that is not a hexadecimal number, including the empty
  // piece between two adjacent whitespace characters, gives the word 0.
  static std::vector<std::uint8_t> getShaderCode(std::string_view text);

  // Throws std::invalid_argument for bytes that are not a program
  // description (wrong magic, a section running past the end, no end mark).
  static ShaderDescription describe(const std::vector<std::uint8_t>& bytes);
};

}  // namespace vorn::toolkit
