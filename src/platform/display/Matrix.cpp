/*
 * Composes, inverts and builds affine transforms, and maps rectangles through them. scale and
 * rotate go through concat, so they act after what the matrix already does, while createBox and
 * createGradientBox overwrite all six fields. concat and a regular invert build their result in a
 * temporary, because the later terms still need the old fields.
 */
#include "platform/display/Matrix.h"

#include <algorithm>
#include <cmath>

namespace vorn::platform {

void Matrix::concat(const Matrix& m) {
  Matrix r;
  r.a = a * m.a + b * m.c;
  r.b = a * m.b + b * m.d;
  r.c = c * m.a + d * m.c;
  r.d = c * m.b + d * m.d;
  r.tx = tx * m.a + ty * m.c + m.tx;
  r.ty = tx * m.b + ty * m.d + m.ty;
  *this = r;
}

void Matrix::invert() {
  double det = determinant();
  if (det == 0) {
    *this = Matrix(0, 0, 0, 0, -tx, -ty);
    return;
  }
  Matrix r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  // Sends the old translation through the inverted linear part, so (tx, ty) maps back to the
  // origin: scale 2 with tx = 10 gives a = 0.5 and tx = -5.
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  *this = r;
}

void Matrix::scale(double sx, double sy) { concat(Matrix(sx, 0, 0, sy, 0, 0)); }

void Matrix::rotate(double angle) {
  double cs = std::cos(angle), sn = std::sin(angle);
  concat(Matrix(cs, sn, -sn, cs, 0, 0));
}

void Matrix::createBox(double scaleX, double scaleY, double rotation, double x, double y) {
  double cs = std::cos(rotation), sn = std::sin(rotation);
  a = cs * scaleX;
  b = sn * scaleX;
  c = -sn * scaleY;
  d = cs * scaleY;
  tx = x;
  ty = y;
}

void Matrix::createGradientBox(double width, double height, double rotation, double x, double y) {
  // Unlike createBox, the box's width and height scale the final axes, so a
  // gradient turned by 90 degrees spans the box's height.
  double cs = std::cos(rotation), sn = std::sin(rotation);
  a = cs * width / 1638.4;
  b = sn * height / 1638.4;
  c = -sn * width / 1638.4;
  d = cs * height / 1638.4;
  tx = x + width / 2;
  ty = y + height / 2;
}

Rectangle Matrix::transformRect(const Rectangle& r) const {
  Point p[4] = {transformPoint({r.x, r.y}), transformPoint({r.right(), r.y}), transformPoint({r.x, r.bottom()}),
                transformPoint({r.right(), r.bottom()})};
  // Starts from a real corner, not from 0, so a box away from the origin is not stretched to reach
  // it.
  double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
  for (auto& q : p) {
    l = std::min(l, q.x);
    t = std::min(t, q.y);
    rr = std::max(rr, q.x);
    bb = std::max(bb, q.y);
  }
  return {l, t, rr - l, bb - t};
}

}  // namespace vorn::platform
