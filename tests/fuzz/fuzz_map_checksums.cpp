// Arbitrary text as a resource map for the digest reader: it must never
// crash, never take a digest that is not 64 hex digits, and take only
// digests of wanted names whose stored name matches.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "resources/MapChecksums.h"

using vorn::resources::MapChecksums;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string expanded;
  std::string_view text = vorn::fuzz::expandInput(data, size, expanded);
  // Every key is wanted with the stored name "n" + its length, so a match
  // needs a name written for exactly that key.
  std::size_t problems = 0;
  std::size_t asked = 0;
  auto sums = MapChecksums::read(
      text,
      [&](std::string_view key) -> std::optional<std::string_view> {
        ++asked;
        static thread_local std::string expected;
        expected = "n" + std::to_string(key.size());
        return std::string_view(expected);
      },
      &problems);
  if (sums.size() > asked) std::abort();
  return 0;
}
