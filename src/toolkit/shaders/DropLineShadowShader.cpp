#include "toolkit/shaders/DropLineShadowShader.h"

#include <algorithm>
#include <cmath>

namespace vorn::toolkit {

namespace {

// The stored description (see ShaderParser): name, namespace, vendor,
// version and the two parameters with their ranges and defaults.
constexpr const char* kProgram =
    "5653 4831 0001 0016 0014 4472 6f70 4c69 6e65 5368 6164 6f77\n"
    "5368 6164 6572 0002 0012 000f 7275 2e76 6f72 6e2e 7368 6164\n"
    "6572 7300 0003 000a 0008 566f 726e 5a6f 6e65 0004 0002 0001\n"
    "0010 003a 0004 0005 636f 6c6f 7200 0000 0000 0000 0000 0000\n"
    "0000 0000 0000 3f80 0000 3f80 0000 3f80 0000 3f80 0000 0000\n"
    "0000 0000 0000 0000 0000 3f80 0000 0010 0016 0001 0005 7769\n"
    "6474 6800 0000 0000 7f80 0000 41a0 0000 0000 0000";

platform::ShaderColor ramp(double x, double, const platform::Shader& s) {
  double width = s.parameterAt("width", 0, 20);
  double a = s.parameterAt("color", 3, 1);
  // A zero width has no ramp: the fill is at full opacity from the start.
  double t = width > 0 ? x / width : 1;
  return {s.parameterAt("color", 0), s.parameterAt("color", 1), s.parameterAt("color", 2), a * t};
}

// Snapshots are few (one per band width and alpha in use); a bound keeps a
// caller that animates the alpha from growing the table without end.
constexpr std::size_t kMaxSnapshots = 64;

}  // namespace

DropLineShadowShader::DropLineShadowShader(std::uint32_t color, double alpha, double width) {
  byteCode = ShaderParser::getShaderCode(kProgram);
  setProgram(ramp);
  setParameter("color", {0, 0, 0, 1});
  setParameter("width", {width});
  color_.alpha = 255;
  setColor(color);
  setAlpha(alpha);
}

const char* DropLineShadowShader::programText() { return kProgram; }

const ShaderDescription& DropLineShadowShader::description() const {
  static const ShaderDescription d = ShaderParser::describe(ShaderParser::getShaderCode(kProgram));
  return d;
}

void DropLineShadowShader::setColor(std::uint32_t rgb) {
  color_.setRgb(rgb);
  pushColor();
}

void DropLineShadowShader::setAlpha(double alpha) {
  double v = std::isnan(alpha) ? 0 : alpha * 255;
  color_.alpha = static_cast<std::int32_t>(std::trunc(std::clamp(v, -1e9, 1e9)));
  pushColor();
}

void DropLineShadowShader::setWidth(double width) { setParameter("width", {width}); }

void DropLineShadowShader::pushColor() {
  setParameter("color", {color_.red / 255.0, color_.green / 255.0, color_.blue / 255.0, color_.alpha / 255.0});
}

std::shared_ptr<platform::Shader> DropLineShadowShader::snapshot() {
  Key key{color_.rgb(), color_.alpha, width()};
  auto it = snapshots_.find(key);
  if (it != snapshots_.end()) return it->second;
  if (snapshots_.size() >= kMaxSnapshots) snapshots_.clear();
  auto copy = std::make_shared<platform::Shader>(static_cast<const platform::Shader&>(*this));
  // Frozen values need no parameter lookups per pixel: the program of a
  // snapshot carries them itself (the parameters stay for describing it).
  double r = color_.red / 255.0, g = color_.green / 255.0, b = color_.blue / 255.0, a = color_.alpha / 255.0;
  double w = width();
  copy->setProgram([r, g, b, a, w](double x, double, const platform::Shader&) {
    return platform::ShaderColor{r, g, b, a * (w > 0 ? x / w : 1)};
  });
  snapshots_.emplace(key, copy);
  return copy;
}

}  // namespace vorn::toolkit
