// Device profiles are files a developer or a test script writes; whatever
// they hold must end in a profile or a DeviceProfileError.
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "platform/desktop/DeviceProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string expanded;
  std::string_view text = vorn::fuzz::expandInput(data, size, expanded);
  try {
    auto p = vorn::platform::desktop::DeviceProfile::parse(text, "fuzz.json");
    // What the backend derives from a profile must hold for any accepted one.
    if (p.screenWidth < 1 || p.screenHeight < 1 || !(p.screenDpi > 0)) __builtin_trap();
    for (const auto& [id, ext] : p.extensions)
      for (const auto& [name, call] : ext.calls)
        for (const auto& s : call.status)
          if (s.delayMs < 0 || s.delayMs > vorn::platform::desktop::DeviceProfile::kMaxDelayMs) __builtin_trap();
  } catch (const vorn::platform::desktop::DeviceProfileError&) {
  }
  return 0;
}
