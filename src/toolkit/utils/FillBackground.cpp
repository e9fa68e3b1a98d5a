/*
 * Paints a box with a repeating texture, an optional faint line along the top and an optional
 * overlay gradient in a child shape. Setters only store a changed value and invalidate the
 * control; the painting is done in draw(). That takes the mode's texture from a process-wide
 * cache, filling it from the control's bundle on a miss. clear() removes what draw() painted but
 * leaves the cache alone.
 */
#include "toolkit/utils/FillBackground.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <stdexcept>

#include "platform/display/Bitmap.h"
#include "platform/display/Matrix.h"
#include "core/Tracer.h"
#include "toolkit/GUIConfig.h"

namespace vorn::toolkit {

namespace {

// Keyed as the game's shared tables key them: "_bgBundleName_" + mode for
// the file, "_bgBmp_" + mode for the decoded texture.
const std::map<std::string, std::string>& textureFiles() {
  static const std::map<std::string, std::string> files{
      {"_bgBundleName_default", "lib/graphics/gui/new_gui/backs/bg_tex.jpg"},
      {"_bgBundleName_gray", "lib/graphics/gui/new_gui/backs/bg2_tex.jpg"},
      {"_bgBundleName_gray2", "lib/graphics/gui/new_gui/zone/bg_tex_popups_zone.jpg"},
      {"_bgBundleName_snow", "lib/graphics/gui/new_gui/backs/bg_snow_tex.jpg"},
      {"_bgBundleName_camo", "lib/graphics/gui/new_gui/backs/bubble_bg.jpg"},
  };
  return files;
}

std::map<std::string, std::shared_ptr<platform::BitmapData>>& textureCache() {
  static std::map<std::string, std::shared_ptr<platform::BitmapData>> cache;
  return cache;
}

std::int32_t wholeUnits(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::trunc(std::clamp(v, lo, hi)));
}

// How far the overlay stays white inside each edge.
constexpr double kOverlayEdge = 100;

}  // namespace

const std::string& FillBackground::textureFile(const std::string& mode) {
  auto it = textureFiles().find("_bgBundleName_" + mode);
  if (it == textureFiles().end()) throw std::out_of_range("Property _bgBundleName_" + mode + " not found");
  return it->second;
}

std::shared_ptr<platform::BitmapData> FillBackground::cachedTexture(const std::string& mode) {
  auto it = textureCache().find("_bgBmp_" + mode);
  return it == textureCache().end() ? nullptr : it->second;
}

void FillBackground::clearCacheForTesting() { textureCache().clear(); }

// Compares the stored form: on a new control setWidth(100.7) becomes 100, equals the default and
// causes no redraw.
template <class T>
void FillBackground::change(T& field, const T& value) {
  if (field == value) return;
  field = value;
  invalidate();
}

void FillBackground::setMod(const std::string& mode) {
  // Checked before anything is stored, so mod_ keeps naming a known texture and the lookups in
  // getBundles() and draw() find it.
  if (!textureFiles().count("_bgBundleName_" + mode))
    throw std::invalid_argument("FillBackground: unknown mode \"" + mode +
                                "\" (one of default, gray, gray2, snow, camo)");
  change(mod_, mode);
}

void FillBackground::setWidth(double w) { change(width_, wholeUnits(w)); }
void FillBackground::setHeight(double h) { change(height_, wholeUnits(h)); }
void FillBackground::setBorder(bool v) { change(border_, v); }
void FillBackground::setBorderColor(std::uint32_t rgb) { change(borderColor_, rgb); }
void FillBackground::setGradient(bool v) { change(gradient_, v); }

void FillBackground::setFillPoint(std::optional<platform::Point> p) {
  bool same = fillPoint_.has_value() == p.has_value() &&
              (!p || (fillPoint_->x == p->x && fillPoint_->y == p->y));
  if (same) return;
  fillPoint_ = p;
  invalidate();
}

std::vector<std::string> FillBackground::getBundles() const { return {textureFile(mod_)}; }

bool FillBackground::draw() {
  if (!UIControl::draw()) return false;
  auto texture = cachedTexture(mod_);
  if (!texture) {
    auto shown = getDisplayable(textureFile(mod_));
    auto bitmap = std::dynamic_pointer_cast<platform::Bitmap>(shown);
    // A failed load caches nothing, so a later draw tries again. Both ways out of this block hand
    // the borrowed picture back.
    if (!bitmap || !bitmap->bitmapData()) {
      core::Tracer::add("FillBackground: no texture for mode", mod_);
      returnDisplayable(shown);
      return false;
    }
    bitmap->setSmoothing(true);
    // The cache keeps its own copy of the pixels, so it does not depend on the picture returned
    // below.
    texture = bitmap->bitmapData()->clone();
    textureCache()["_bgBmp_" + mod_] = texture;
    returnDisplayable(shown);
  }

  // The overlay must blend with the texture only, not with what lies below.
  setBlendMode(platform::BlendMode::Layer);

  auto& g = graphics();
  platform::Matrix m;
  // A fill point of (10, 5) shifts the texture 10 left and 5 down; without one the tiling starts
  // at the box's corner.
  if (fillPoint_) m.translate(-fillPoint_->x, fillPoint_->y);
  g.beginBitmapFill(texture, m, true, GUIConfig::isTouchDevice());
  g.drawRect(0, 0, width_, height_);
  g.endFill();
  if (border_) {
    g.beginFill(borderColor_, 0.1);
    g.drawRect(0, 0, width_, 1);
    g.endFill();
  }

  if (gradient_ && height_ > 0) {
    // White at both edges turning grey kOverlayEdge units inside. Below
    // twice that height the two grey stops would cross; they meet in the
    // middle instead, so short boxes fade to grey at their centre.
    double inner = std::min(255.0 / height_ * kOverlayEdge, 127.5);
    gradientShape_ = std::make_shared<platform::Shape>();
    gradientShape_->setBlendMode(platform::BlendMode::Overlay);
    platform::Matrix box;
    box.createGradientBox(width_, height_, std::numbers::pi / 2);
    auto& gg = gradientShape_->graphics();
    gg.beginGradientFill("linear", {0xFFFFFF, 0x606060, 0x606060, 0xFFFFFF}, {0.5, 0.5, 0.5, 0.5},
                         {0, inner, 255 - inner, 255}, box);
    // Starts one unit down, so the overlay does not cover the top line.
    gg.drawRect(0, 1, width_, height_ - 1);
    gg.endFill();
    addChild(gradientShape_);
  }
  return true;
}

bool FillBackground::clear() {
  // draw() puts a new shape in gradientShape_, so the old one must leave the children here, while
  // the pointer still refers to it.
  if (gradientShape_) {
    removeChild(gradientShape_);
    gradientShape_.reset();
  }
  graphics().clear();
  return UIControl::clear();
}

}  // namespace vorn::toolkit
