#pragma once
// Filters are value-like: a display object keeps copies of the filters it is
// given (setFilters clones them), so changing a filter afterwards changes
// nothing until it is set again, as in the runtime. The renderer reads the
// copies and applies them, in list order, to the object's rendered pixels.
// Distances and blurs are in the object's coordinate space units; the
// renderer scales them with the object's transform on the screen.

#include <memory>

namespace vorn::platform {

class BitmapFilter {
 public:
  virtual ~BitmapFilter() = default;
  virtual std::shared_ptr<BitmapFilter> clone() const = 0;
};

template <class Derived>
class BitmapFilterOf : public BitmapFilter {
 public:
  std::shared_ptr<BitmapFilter> clone() const override {
    return std::make_shared<Derived>(static_cast<const Derived&>(*this));
  }
};

}  // namespace vorn::platform
