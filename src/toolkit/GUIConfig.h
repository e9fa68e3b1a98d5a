#pragma once
// The device class and the few device flags other parts of the launcher and
// the game consult. Process-wide; set by ScaleSettings::init.

#include <string>

namespace vorn::toolkit {

class GUIConfig {
 public:
  GUIConfig() = delete;

  static constexpr const char* DESKTOP = "desktop";
  static constexpr const char* TABLET = "tablet";
  static constexpr const char* MOBILE = "mobile";

  static const std::string& deviceType();
  // Accepts the three classes only (std::invalid_argument otherwise), so a
  // typo cannot quietly pick no layout at all.
  static void setDeviceType(const std::string& value);

  static bool isTouchDevice();
  static void setIsTouchDevice(bool value);

  // True when the launcher runs outside a real Android device; purchases are
  // then simulated.
  static bool isEmulator();
  static void setIsEmulator(bool value);

  // Plain switches; the launcher itself never sets them.
  static inline bool isIOS = false;
  static inline bool useCacheDirectory = false;

  // Tests only: every value back to its initial state.
  static void resetForTesting();
};

}  // namespace vorn::toolkit
