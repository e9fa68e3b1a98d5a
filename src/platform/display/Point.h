/*
 * A pair of coordinates whose length avoids overflow in the squares.
 */
#pragma once
#include <cmath>

namespace vorn::platform {

struct Point {
  double x = 0;
  double y = 0;
  double length() const { return std::hypot(x, y); }
  bool operator==(const Point&) const = default;
};

}  // namespace vorn::platform
