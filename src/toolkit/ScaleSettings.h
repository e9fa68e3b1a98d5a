#pragma once
// One uniform scale from the screen's pixel size to the design surface of at
// least MIN_WIDTH x MIN_HEIGHT units, the physical diagonal, and the folder
// suffixes that choose which quality of art is downloaded and kept. init also
// sets the device class and flags in GUIConfig. Process-wide.

#include <cstdint>
#include <functional>
#include <string>

namespace vorn::toolkit {

class ScaleSettings {
 public:
  ScaleSettings() = delete;

  static constexpr std::uint32_t MIN_WIDTH = 1024;
  static constexpr std::uint32_t MIN_HEIGHT = 620;

  // The manufacturer text of the platform ("Android Linux" on a real Android
  // device) that init compares. The application wires the runtime's value in
  // at start; until then the text is empty, which counts as an emulator.
  using ManufacturerSource = std::function<std::string()>;
  static void setManufacturerSource(ManufacturerSource source);

  // Recomputes everything from its arguments; may be called again on every
  // resize. Validates nothing: a density of 0 or NaN makes a diagonal that is
  // not below 7.5 inches, so the device counts as a tablet.
  static void init(std::uint32_t fullScreenWidth, std::uint32_t fullScreenHeight, double screenDPI);
  // The same with the manufacturer text given directly.
  static void init(std::uint32_t fullScreenWidth, std::uint32_t fullScreenHeight, double screenDPI,
                   const std::string& manufacturer);

  // These three throw std::runtime_error before the first init.
  static double scale();
  static double worldScale();          // 0.75 up to a scale of 1.5, else 1
  static std::string resourcePath();   // "/75" up to a scale of 1.5, else "/100"

  static std::string lowPath();        // "/low" while low detail is in use
  static bool low();
  static double diagonal();            // inches; NaN before init
  static bool inited();

  // Tests only: back to the state before any init (the manufacturer source
  // stays).
  static void resetForTesting();
};

}  // namespace vorn::toolkit
