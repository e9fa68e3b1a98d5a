#pragma once

namespace vorn::toolkit {

// Position and size that a layout may write.
class IUIControl {
 public:
  virtual ~IUIControl() = default;
  virtual double x() const = 0;
  virtual double y() const = 0;
  virtual void setX(double v) = 0;
  virtual void setY(double v) = 0;
  virtual double width() const = 0;
  virtual double height() const = 0;
  virtual void setWidth(double w) = 0;
  virtual void setHeight(double h) = 0;
};

}  // namespace vorn::toolkit
