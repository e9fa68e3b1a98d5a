#pragma once
// PNG and JPEG decoding for BitmapData::decode, told apart by their
// signatures. Sizes beyond BitmapData's limits are refused before any pixel
// memory is taken, so hostile headers cannot make it allocate gigabytes.

#include <cstdint>
#include <memory>
#include <span>

namespace vorn::platform {

class BitmapData;

class PictureDecoder {
 public:
  // Throws PictureError with a message naming what went wrong.
  static std::shared_ptr<BitmapData> decode(std::span<const std::uint8_t> bytes);
  static std::shared_ptr<BitmapData> decodePng(std::span<const std::uint8_t> bytes);
  static std::shared_ptr<BitmapData> decodeJpeg(std::span<const std::uint8_t> bytes);
};

}  // namespace vorn::platform
