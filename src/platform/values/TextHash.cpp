/*
 * Draws a random 64-bit seed on the first call and returns it ever after.
 */
#include "platform/values/TextHash.h"

#include <random>

namespace vorn::platform {

std::uint64_t textHashSeed() {
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  return seed;
}

}  // namespace vorn::platform
