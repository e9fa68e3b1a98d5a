// Picture decoding (PNG and JPEG bytes from resources): any input either
// decodes within the size limits or fails with PictureError.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/display/BitmapData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorn::platform;
  try {
    auto bd = BitmapData::decode(std::span<const std::uint8_t>(data, size));
    if (bd->width() < 1 || bd->width() > BitmapData::MAX_SIDE || bd->height() < 1) __builtin_trap();
    (void)bd->getPixel32(bd->width() - 1, bd->height() - 1);
  } catch (const PictureError&) {
  }
  return 0;
}
