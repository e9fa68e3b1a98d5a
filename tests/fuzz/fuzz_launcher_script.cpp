// Input scripts are files a developer or a test writes; whatever they hold
// must end in steps or a ScriptError.
#include <cstdint>
#include <string_view>

#include "FuzzInput.h"
#include "ScriptRunner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string expanded;
  std::string_view text = vorn::fuzz::expandInput(data, size, expanded);
  try {
    auto steps = vorn::launcher::Script::parse(text, "fuzz.json");
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const auto& s = steps[i];
      using Kind = vorn::launcher::ScriptStep::Kind;
      // What the runner relies on must hold for every accepted step.
      if (s.kind == Kind::Screenshot && !vorn::launcher::Script::isValidScreenshotName(s.text)) __builtin_trap();
      if (s.ms < 0 || s.ms > vorn::launcher::Script::kMaxMs) __builtin_trap();
      if (s.timeoutMs && (*s.timeoutMs < 0 || *s.timeoutMs > vorn::launcher::Script::kMaxMs)) __builtin_trap();
      if (s.kind == Kind::Invoke && !s.arguments.is_array()) __builtin_trap();
      (void)s.describe(i);
    }
  } catch (const vorn::launcher::ScriptError&) {
  }
  return 0;
}
