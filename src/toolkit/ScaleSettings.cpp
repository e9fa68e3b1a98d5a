/*
 * Turns a screen's pixel size and density into one layout scale, a physical diagonal and a choice
 * of art quality, and writes the device class and flags to GUIConfig on the way. The results live
 * in process-wide globals that each init overwrites. The scale getters throw before the first
 * init, because the starting scale of 1 would pass for a real one, while the diagonal simply reads
 * NaN until then.
 */
#include "toolkit/ScaleSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "platform/values/NumberFormat.h"
#include "core/Tracer.h"
#include "toolkit/GUIConfig.h"

namespace vorn::toolkit {

namespace {

constexpr const char* kNotInited = "ScaleOptions not inited. Use ScaleOptions.init before calling scale";
constexpr const char* kAndroidManufacturer = "Android Linux";
// Screens of this diagonal and above are tablets.
constexpr double kTabletDiagonal = 7.5;
// Above this scale the full-size art is worth its download.
constexpr double kFullArtScale = 1.5;

bool g_inited = false;
double g_scale = 1;
double g_diagonal = std::numeric_limits<double>::quiet_NaN();
bool g_low = true;
ScaleSettings::ManufacturerSource& manufacturerSource() {
  static ScaleSettings::ManufacturerSource source;
  return source;
}

void requireInited() {
  if (!g_inited) throw std::runtime_error(kNotInited);
}

}  // namespace

void ScaleSettings::setManufacturerSource(ManufacturerSource source) { manufacturerSource() = std::move(source); }

void ScaleSettings::init(std::uint32_t fullScreenWidth, std::uint32_t fullScreenHeight, double screenDPI) {
  const auto& source = manufacturerSource();
  // The source is asked at each init. An empty std::function would throw when called, so none set
  // means an empty text.
  init(fullScreenWidth, fullScreenHeight, screenDPI, source ? source() : std::string());
}

void ScaleSettings::init(std::uint32_t fullScreenWidth, std::uint32_t fullScreenHeight, double screenDPI,
                         const std::string& manufacturer) {
  // The layout is always landscape: the longer side is the width.
  if (fullScreenWidth < fullScreenHeight) std::swap(fullScreenWidth, fullScreenHeight);
  const double width = fullScreenWidth;
  const double height = fullScreenHeight;
  g_inited = true;

  core::Tracer::add("aspect", height / width);
  // The smaller ratio wins, so at least 1024 x 620 units fit on the screen. For 1920 x 1080 the
  // ratios are 1.875 and about 1.742, so the scale is 1.742; at 320 dpi the diagonal is about 6.9
  // inches, which makes a mobile.
  g_scale = std::min(width / MIN_WIDTH, height / MIN_HEIGHT);
  g_diagonal = std::sqrt(width * width + height * height) / screenDPI;
  core::Tracer::add("SIZE ~" + platform::formatNumber(width), height);
  core::Tracer::add("DIAGONAL ~" + platform::formatNumber(g_diagonal) + "\"");
  core::Tracer::add("Scale " + platform::formatNumber(g_scale));

  GUIConfig::setIsTouchDevice(true);
  // Written as "below" so that an infinite or NaN diagonal is a tablet.
  GUIConfig::setDeviceType(g_diagonal < kTabletDiagonal ? GUIConfig::MOBILE : GUIConfig::TABLET);
  g_low = true;
  GUIConfig::setIsEmulator(manufacturer != kAndroidManufacturer);
  core::Tracer::add("OS", manufacturer);
}

double ScaleSettings::scale() {
  requireInited();
  return g_scale;
}

double ScaleSettings::worldScale() {
  requireInited();
  // Exactly 1.5 still gets the smaller art. resourcePath tests the same limit, so 0.75 goes with
  // "/75" and 1 with "/100".
  return g_scale <= kFullArtScale ? 0.75 : 1;
}

std::string ScaleSettings::resourcePath() {
  requireInited();
  return g_scale <= kFullArtScale ? "/75" : "/100";
}

std::string ScaleSettings::lowPath() { return g_low ? "/low" : ""; }
bool ScaleSettings::low() { return g_low; }
double ScaleSettings::diagonal() { return g_diagonal; }
bool ScaleSettings::inited() { return g_inited; }

void ScaleSettings::resetForTesting() {
  // GUIConfig keeps what init wrote there; it has its own reset.
  g_inited = false;
  g_scale = 1;
  g_diagonal = std::numeric_limits<double>::quiet_NaN();
  g_low = true;
}

}  // namespace vorn::toolkit
