#pragma once
// One rendered picture: premultiplied 32-bit ARGB pixels in native byte
// order, rows of width pixels. pixel() reads unpremultiplied 0xAARRGGBB.

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::platform {

class Frame {
 public:
  Frame() = default;
  Frame(int width, int height) { resize(width, height); }

  void resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  std::uint32_t* data() { return pixels_.data(); }
  const std::uint32_t* data() const { return pixels_.data(); }
  int strideBytes() const { return width_ * 4; }

  std::uint32_t pixel(int x, int y) const;
  // Bytes R, G, B, A per pixel, unpremultiplied.
  std::vector<std::uint8_t> toRGBA() const;
  // Throws std::runtime_error when the file cannot be written.
  void writePng(const std::string& path) const;
  std::vector<std::uint8_t> encodePng() const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace vorn::platform
