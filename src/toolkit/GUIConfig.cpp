/*
 * Keeps one process-wide device class and two flags behind static accessors. A class is checked
 * before it is stored, so a reader sees desktop, tablet or mobile and nothing else, with desktop
 * as the starting value.
 */
#include "toolkit/GUIConfig.h"

#include <stdexcept>

namespace vorn::toolkit {

namespace {
// A function-local value, so a static initialiser elsewhere may already ask.
std::string& currentDeviceType() {
  static std::string type = GUIConfig::DESKTOP;
  return type;
}
bool g_isTouchDevice = false;
bool g_isEmulator = false;
}  // namespace

// Returns the live value by reference: a caller that keeps the reference sees later changes.
const std::string& GUIConfig::deviceType() { return currentDeviceType(); }

void GUIConfig::setDeviceType(const std::string& value) {
  if (value != DESKTOP && value != TABLET && value != MOBILE)
    throw std::invalid_argument("GUIConfig: unknown device type: " + value);
  currentDeviceType() = value;
}

bool GUIConfig::isTouchDevice() { return g_isTouchDevice; }
void GUIConfig::setIsTouchDevice(bool value) { g_isTouchDevice = value; }

bool GUIConfig::isEmulator() { return g_isEmulator; }
void GUIConfig::setIsEmulator(bool value) { g_isEmulator = value; }

void GUIConfig::resetForTesting() {
  currentDeviceType() = DESKTOP;
  g_isTouchDevice = false;
  g_isEmulator = false;
  isIOS = false;
  useCacheDirectory = false;
}

}  // namespace vorn::toolkit
