#pragma once
// An edge shadow as a per-pixel fill: the colour everywhere, its opacity
// rising linearly along the fill's x axis from 0 at x = 0 to the full alpha
// at x = width (y plays no part). Callers turn the fill with its matrix so
// that x runs toward the edge that should be darkest.
//
// The program's parameters: "color" (red, green, blue, alpha, each 0..1)
// and "width". The alpha is kept as a whole number of 255ths, truncated, as
// a Color record holds it, so 0.2 gives exactly 51/255.
//
// A shape keeps a reference to the fill it was drawn with and the renderer
// reads the parameters every frame. A fill that is reconfigured between
// bands (as the drawing code does with its one shared instance) therefore
// hands out frozen copies through snapshot(), one per distinct setting,
// made once and reused.

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "platform/display/Shader.h"
#include "toolkit/shaders/ShaderParser.h"
#include "toolkit/styles/Color.h"

namespace vorn::toolkit {

class DropLineShadowShader : public platform::Shader {
 public:
  explicit DropLineShadowShader(std::uint32_t color = 0, double alpha = 1, double width = 10);

  std::uint32_t color() const { return color_.rgb(); }
  void setColor(std::uint32_t rgb);
  double alpha() const { return color_.alpha / 255.0; }
  void setAlpha(double alpha);
  double width() const { return parameterAt("width", 0); }
  void setWidth(double width);

  // The stored program's description (name, namespace, parameters).
  const ShaderDescription& description() const;
  // The stored program as hexadecimal text.
  static const char* programText();

  // An immutable fill with the current settings.
  std::shared_ptr<platform::Shader> snapshot();

 private:
  void pushColor();
  Color color_;
  using Key = std::tuple<std::uint32_t, std::int32_t, double>;  // colour, alpha in 255ths, width
  std::map<Key, std::shared_ptr<platform::Shader>> snapshots_;
};

}  // namespace vorn::toolkit
