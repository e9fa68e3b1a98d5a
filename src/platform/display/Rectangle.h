#pragma once
// An axis-aligned rectangle in the runtime's terms: origin plus size. An
// empty rectangle (width or height not above 0) is the neutral element of
// unite(), which is how bounds of containers are summed.

#include <algorithm>

#include "platform/display/Point.h"

namespace vorn::platform {

struct Rectangle {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double left() const { return x; }
  double top() const { return y; }
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  bool isEmpty() const { return !(width > 0) || !(height > 0); }
  bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
  bool containsPoint(const Point& p) const { return contains(p.x, p.y); }
  bool intersects(const Rectangle& o) const {
    return !isEmpty() && !o.isEmpty() && o.x < right() && x < o.right() && o.y < bottom() && y < o.bottom();
  }
  Rectangle unite(const Rectangle& o) const {
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    double l = std::min(x, o.x), t = std::min(y, o.y);
    return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
  }
  Rectangle intersection(const Rectangle& o) const {
    double l = std::max(x, o.x), t = std::max(y, o.y);
    double r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    if (r <= l || b <= t) return {};
    return {l, t, r - l, b - t};
  }
  Rectangle inflated(double dx, double dy) const { return {x - dx, y - dy, width + 2 * dx, height + 2 * dy}; }
  bool operator==(const Rectangle&) const = default;
};

}  // namespace vorn::platform
