#pragma once
// A 2-D affine transform in the runtime's layout: x' = a x + c y + tx,
// y' = b x + d y + ty. concat(m) applies m after this transform.
// createGradientBox maps the gradient space (-819.2 .. 819.2 on both axes)
// onto a box, which is how gradient and texture fills are positioned.

#include "platform/display/Point.h"
#include "platform/display/Rectangle.h"

namespace vorn::platform {

class Matrix {
 public:
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Matrix() = default;
  Matrix(double a, double b, double c, double d, double tx, double ty) : a(a), b(b), c(c), d(d), tx(tx), ty(ty) {}

  static Matrix identityMatrix() { return {}; }
  void identity() { *this = Matrix(); }
  // this = this followed by m.
  void concat(const Matrix& m);
  // The product with m applied after this one, leaving this unchanged.
  Matrix then(const Matrix& m) const {
    Matrix r = *this;
    r.concat(m);
    return r;
  }
  // Throws nothing: a singular matrix inverts to all zeros with the
  // translation negated, the runtime's behaviour for scale 0.
  void invert();
  Matrix inverted() const {
    Matrix r = *this;
    r.invert();
    return r;
  }
  void translate(double dx, double dy) {
    tx += dx;
    ty += dy;
  }
  void scale(double sx, double sy);
  // Radians, positive turns the x axis toward the y axis (clockwise on screen).
  void rotate(double angle);
  // Scale, then rotate, then move, as one step.
  void createBox(double scaleX, double scaleY, double rotation = 0, double tx = 0, double ty = 0);
  void createGradientBox(double width, double height, double rotation = 0, double tx = 0, double ty = 0);

  Point transformPoint(const Point& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Point deltaTransformPoint(const Point& p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
  // The axis-aligned box around the transformed rectangle.
  Rectangle transformRect(const Rectangle& r) const;
  double determinant() const { return a * d - b * c; }

  bool operator==(const Matrix&) const = default;
};

}  // namespace vorn::platform
