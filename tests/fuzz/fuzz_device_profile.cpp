// Device profiles are files a developer or a test script writes; whatever
// they hold must end in a profile or a DeviceProfileError.
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "platform/desktop/DeviceProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string expanded;
  std::string_view text = vorn::fuzz::expandInput(data, size, expanded, vorn::fuzz::kSmallFileExpanded);
  try {
    auto p = vorn::platform::desktop::DeviceProfile::parse(text, "fuzz.json");
    // What the backend derives from a profile must hold for any accepted one.
    using vorn::platform::desktop::DeviceProfile;
    if (p.screenWidth < 1 || p.screenHeight < 1 || p.screenWidth > DeviceProfile::kMaxScreenSide ||
        p.screenHeight > DeviceProfile::kMaxScreenSide || !(p.screenDpi >= DeviceProfile::kMinDpi) ||
        !(p.screenDpi <= DeviceProfile::kMaxDpi))
      __builtin_trap();
    auto checkDelays = [](const std::vector<vorn::platform::desktop::StatusAnswer>& list) {
      for (const auto& s : list)
        if (s.delayMs < 0 || s.delayMs > DeviceProfile::kMaxDelayMs) __builtin_trap();
    };
    for (const auto& [id, ext] : p.extensions) {
      checkDelays(ext.startStatus);
      for (const auto& [name, call] : ext.calls) {
        checkDelays(call.status);
        for (const auto& [arg, entry] : call.byFirstArg) {
          checkDelays(entry.status);
          if (!entry.byFirstArg.empty()) __builtin_trap();
        }
      }
    }
  } catch (const vorn::platform::desktop::DeviceProfileError&) {
  }
  return 0;
}
