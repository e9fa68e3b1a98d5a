#pragma once
// A programmable per-pixel fill. The program is a function of the
// fill-local coordinates (after the fill's matrix is undone) and of the
// shader's named parameters; it returns unpremultiplied red, green, blue and
// alpha in 0..1. byteCode keeps a stored program's bytes for whoever
// describes the shader (the renderer runs the function only).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vorn::platform {

struct ShaderColor {
  double r = 0, g = 0, b = 0, a = 0;
};

class Shader {
 public:
  using Program = std::function<ShaderColor(double x, double y, const Shader& self)>;

  Shader() = default;
  explicit Shader(Program program) : program_(std::move(program)) {}

  void setProgram(Program program);
  const Program& program() const { return program_; }

  void setParameter(const std::string& name, std::vector<double> value);
  // The values of a parameter; an empty list when it was never set.
  const std::vector<double>& parameter(const std::string& name) const;
  // One value of a parameter, or fallback when missing.
  double parameterAt(const std::string& name, std::size_t index, double fallback = 0) const;

  std::vector<std::uint8_t> byteCode;

 private:
  Program program_;
  std::map<std::string, std::vector<double>> params_;
};

}  // namespace vorn::platform
