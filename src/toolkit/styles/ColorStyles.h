#pragma once
// Ready-made display filters that controls put on themselves. The single
// filters are meant to be wrapped in a list by the caller; the *_FILTERS,
// BUTTON_* and TEXT_* entries are whole filter lists. A display object keeps
// copies of the filters it is given, so sharing these objects is safe; the
// three TEXT_*_SHADOW lists are variables a game may replace.

#include <memory>
#include <vector>

#include "platform/display/BevelFilter.h"
#include "platform/display/BitmapFilter.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"

namespace vorn::toolkit {

class ColorStyles {
 public:
  ColorStyles() = delete;

  using FilterList = std::vector<std::shared_ptr<platform::BitmapFilter>>;

  static const std::shared_ptr<platform::ColorMatrixFilter> TrueGrayScale;
  static const std::shared_ptr<platform::ColorMatrixFilter> GrayScale;
  static const std::shared_ptr<platform::ColorMatrixFilter> DarkGrayScale;
  static const std::shared_ptr<platform::ColorMatrixFilter> LIGHT_GRAY_SCALE;
  static const std::shared_ptr<platform::ColorMatrixFilter> GRAYSCALE_RED;
  static const std::shared_ptr<platform::ColorMatrixFilter> GreenScale;
  static const std::shared_ptr<platform::ColorMatrixFilter> OrangeScale;
  static const std::shared_ptr<platform::ColorMatrixFilter> RedScale;
  static const std::shared_ptr<platform::ColorMatrixFilter> SoftRedScale;
  static const std::shared_ptr<platform::ColorMatrixFilter> PEAR;
  static const std::shared_ptr<platform::ColorMatrixFilter> CHETWODE_BLUE;

  static const std::shared_ptr<platform::DropShadowFilter> InputShadow;
  static const std::shared_ptr<platform::GlowFilter> GoldenGlow;
  // Stored with a full alpha byte; the glow uses the low 24 bits.
  static const std::shared_ptr<platform::GlowFilter> OrangeGlow;

  static const FilterList _STARS_FILTERS;  // NOLINT(bugprone-reserved-identifier): the game's name for it
  static const FilterList BUTTON_ORANGE_TEXT_FILTERS;
  static const FilterList BUTTON_GRAY_TEXT_FILTERS;
  static const FilterList BUTTON_OVER;
  static const FilterList BUTTON_DOWN;

  static FilterList TEXT_BROWN_SHADOW;
  static FilterList TEXT_BLACK_SHADOW;
  static FilterList TEXT_WHITE_SHADOW;
};

}  // namespace vorn::toolkit
