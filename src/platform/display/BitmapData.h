#pragma once
// Pixels of a picture: premultiplied 32-bit ARGB in native byte order (the
// renderer's own format, so drawing never converts). The pixel accessors
// speak unpremultiplied 0xAARRGGBB, as the runtime's do.
//
// decode() reads PNG and JPEG bytes (throws PictureError on anything else or
// on damaged data). dispose() frees the pixels at once; afterwards the
// object is invalid: width/height report 0, accessors throw, the renderer
// draws nothing for it.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/display/Rectangle.h"

namespace vorn::platform {

class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BitmapData {
 public:
  // The runtime's limits: each side 1..8191, at most 16777215 pixels.
  static constexpr int MAX_SIDE = 8191;
  static constexpr std::int64_t MAX_PIXELS = 16777215;

  // Throws std::invalid_argument("Error #2015: Invalid BitmapData.") for a
  // size outside the limits.
  BitmapData(int width, int height, bool transparent = true, std::uint32_t fillColor = 0xFFFFFFFF);

  static std::shared_ptr<BitmapData> decode(std::span<const std::uint8_t> bytes);

  int width() const { return width_; }
  int height() const { return height_; }
  bool transparent() const { return transparent_; }
  Rectangle rect() const { return {0, 0, double(width_), double(height_)}; }
  bool disposed() const { return disposed_; }
  void dispose();

  std::uint32_t getPixel32(int x, int y) const;
  std::uint32_t getPixel(int x, int y) const { return getPixel32(x, y) & 0xFFFFFF; }
  void setPixel32(int x, int y, std::uint32_t argb);
  void setPixel(int x, int y, std::uint32_t rgb) { setPixel32(x, y, 0xFF000000u | rgb); }
  void fillRect(const Rectangle& r, std::uint32_t argb);
  std::shared_ptr<BitmapData> clone() const;

  // Raw premultiplied pixels, row after row (stride = width * 4 bytes).
  // Call changed() after writing through them.
  std::uint32_t* pixels() { return pixels_.data(); }
  const std::uint32_t* pixels() const { return pixels_.data(); }
  void changed();

  static std::uint32_t premultiply(std::uint32_t argb);
  static std::uint32_t unpremultiply(std::uint32_t premultiplied);

 private:
  void checkValid() const;
  int width_;
  int height_;
  bool transparent_;
  bool disposed_ = false;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace vorn::platform
