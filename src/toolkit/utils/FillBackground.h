#pragma once
// A rectangle filled with a repeating texture picture chosen by mode, with
// an optional light line along the top and an optional overlay gradient
// that lightens the top and bottom edges.
//
// The five textures are resource bundles like any other (their names go
// through the container's resolver). Each is decoded once for the whole
// process: the first control to draw in a mode copies the picture's pixels
// into a cache shared by every instance and never released; later controls
// in that mode fill from the copy without making a picture of their own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Point.h"
#include "platform/display/Shape.h"
#include "toolkit/control/UIControl.h"

namespace vorn::toolkit {

class FillBackground : public UIControl {
 public:
  static constexpr const char* DEFAULT = "default";
  static constexpr const char* GRAY = "gray";
  static constexpr const char* GRAY2 = "gray2";
  static constexpr const char* SNOW = "snow";
  static constexpr const char* CAMO = "camo";

  explicit FillBackground(platform::BundleManager& bundles = platform::BundleManager::instance())
      : UIControl(bundles) {}

  const std::string& mod() const { return mod_; }
  // Throws std::invalid_argument for a name that is not one of the five
  // modes (and keeps the mode it had).
  void setMod(const std::string& mode);

  // The filled size; set as reals, stored without the fraction.
  double width() const override { return width_; }
  double height() const override { return height_; }
  void setWidth(double w) override;
  void setHeight(double h) override;

  bool border() const { return border_; }
  void setBorder(bool v);
  std::uint32_t borderColor() const { return borderColor_; }
  void setBorderColor(std::uint32_t rgb);
  bool gradient() const { return gradient_; }
  void setGradient(bool v);
  // Offset of the texture: x moves it left, y moves it down.
  const std::optional<platform::Point>& fillPoint() const { return fillPoint_; }
  void setFillPoint(std::optional<platform::Point> p);

  // The texture file of a mode; throws std::out_of_range for any other name.
  static const std::string& textureFile(const std::string& mode);
  // The cached texture of a mode, or null before the first drawing in it.
  static std::shared_ptr<platform::BitmapData> cachedTexture(const std::string& mode);
  // Tests only.
  static void clearCacheForTesting();

  // The overlay gradient while drawn, else null.
  const std::shared_ptr<platform::Shape>& gradientShape() const { return gradientShape_; }

 protected:
  std::vector<std::string> getBundles() const override;
  bool draw() override;
  bool clear() override;

 private:
  template <class T>
  void change(T& field, const T& value);

  std::string mod_ = DEFAULT;
  std::int32_t width_ = 100;
  std::int32_t height_ = 100;
  bool border_ = true;
  std::uint32_t borderColor_ = 0xFFFFFF;
  bool gradient_ = false;
  std::optional<platform::Point> fillPoint_;
  std::shared_ptr<platform::Shape> gradientShape_;
};

}  // namespace vorn::toolkit
