#pragma once
// Vector drawing of a Shape or Sprite, recorded as the runtime's drawing API
// calls and replayed by the renderer. A fill applies to the paths drawn
// until the next begin*Fill or endFill; subpaths are closed for filling and
// filled even-odd (so a rectangle inside a rectangle in one fill leaves a
// hole, which is how frames are drawn). A line style applies to the
// segments drawn after it. Gradient ratios are on the 0-255 scale; without
// a matrix a gradient spans -819.2..819.2 (Matrix::createGradientBox maps it
// onto a box). Bitmap and shader fills use their matrix to place the
// texture or the shader's coordinate space.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/Matrix.h"
#include "platform/display/Rectangle.h"

namespace vorn::platform {

class BitmapData;
class Shader;
class DisplayObject;

enum class FillKind { None, Solid, Gradient, Bitmap, Shader };

struct FillStyle {
  FillKind kind = FillKind::None;
  std::uint32_t color = 0;  // solid: 0xRRGGBB
  double alpha = 1;
  // gradient
  std::string gradientType = "linear";  // "linear" or "radial"
  std::vector<std::uint32_t> colors;
  std::vector<double> alphas;
  std::vector<double> ratios;
  std::string spreadMethod = "pad";  // "pad", "reflect", "repeat"
  double focalPointRatio = 0;
  // gradient, bitmap and shader
  Matrix matrix;
  std::shared_ptr<BitmapData> bitmap;
  bool repeat = true;
  bool smooth = false;
  std::shared_ptr<Shader> shader;
};

struct LineStyle {
  bool enabled = false;
  double thickness = 0;  // 0 is a hairline, one screen pixel wide
  std::uint32_t color = 0;
  double alpha = 1;
  std::string caps = "round";    // "none", "round", "square"
  std::string joints = "round";  // "round", "bevel", "miter"
  double miterLimit = 3;
};

struct PathCommand {
  enum Kind { MoveTo, LineTo, CurveTo, CubicTo, Close } kind;
  Point p;       // end point
  Point c1, c2;  // control points (CurveTo uses c1)
};

struct GraphicsItem {
  FillStyle fill;
  LineStyle line;
  std::vector<PathCommand> path;
};

class Graphics {
 public:
  explicit Graphics(DisplayObject* owner = nullptr) : owner_(owner) {}

  void beginFill(std::uint32_t color, double alpha = 1);
  void beginGradientFill(const std::string& type, std::vector<std::uint32_t> colors, std::vector<double> alphas,
                         std::vector<double> ratios, std::optional<Matrix> matrix = std::nullopt,
                         const std::string& spreadMethod = "pad", const std::string& interpolationMethod = "rgb",
                         double focalPointRatio = 0);
  void beginBitmapFill(std::shared_ptr<BitmapData> bitmap, std::optional<Matrix> matrix = std::nullopt,
                       bool repeat = true, bool smooth = false);
  void beginShaderFill(std::shared_ptr<Shader> shader, std::optional<Matrix> matrix = std::nullopt);
  void endFill();
  // A NaN thickness (the default) switches lines off.
  void lineStyle(double thickness = NAN, std::uint32_t color = 0, double alpha = 1, bool pixelHinting = false,
                 const std::string& scaleMode = "normal", const std::string& caps = "round",
                 const std::string& joints = "round", double miterLimit = 3);

  void moveTo(double x, double y);
  void lineTo(double x, double y);
  // Quadratic curve with one control point.
  void curveTo(double controlX, double controlY, double anchorX, double anchorY);
  void cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double anchorX, double anchorY);
  void drawRect(double x, double y, double width, double height);
  // ellipseHeight NaN means the same as ellipseWidth.
  void drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                     double ellipseHeight = NAN);
  void drawCircle(double x, double y, double radius);
  void drawEllipse(double x, double y, double width, double height);
  void clear();

  const std::vector<GraphicsItem>& items() const { return items_; }
  bool empty() const { return items_.empty(); }
  Rectangle bounds() const;
  // Local point inside a fill (or on a line with shapeFlag); without
  // shapeFlag the bounds decide.
  bool hitTest(const Point& p, bool shapeFlag) const;

 private:
  GraphicsItem& current();
  void startItem();
  void add(PathCommand c);
  void changed();
  DisplayObject* owner_;
  std::vector<GraphicsItem> items_;
  FillStyle fill_;
  LineStyle line_;
  Point pen_;
  Point subpathStart_;
  bool open_ = false;  // the last item accepts more commands
};

}  // namespace vorn::platform
