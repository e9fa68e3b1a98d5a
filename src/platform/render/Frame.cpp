/*
 * Holds a picture in memory and turns it into bytes or a PNG file. Pixels stay premultiplied in
 * storage, and every reader here converts them on the way out. Writing a file runs in a chain:
 * writePng calls encodePng, which calls toRGBA.
 */
#include "platform/render/Frame.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/display/BitmapData.h"

namespace vorn::platform {

void Frame::resize(int width, int height) {
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
  // The width is widened to size_t before multiplying, so the product is not computed in int. Old
  // contents are dropped and every pixel starts as transparent zero.
  pixels_.assign(std::size_t(width_) * height_, 0);
}

// Coordinates outside the frame read as 0, the same as a fully transparent pixel.
std::uint32_t Frame::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return BitmapData::unpremultiply(pixels_[std::size_t(y) * width_ + x]);
}

std::vector<std::uint8_t> Frame::toRGBA() const {
  std::vector<std::uint8_t> out(pixels_.size() * 4);
  for (std::size_t i = 0; i < pixels_.size(); ++i) {
    std::uint32_t p = BitmapData::unpremultiply(pixels_[i]);
    out[i * 4] = std::uint8_t(p >> 16);
    out[i * 4 + 1] = std::uint8_t(p >> 8);
    out[i * 4 + 2] = std::uint8_t(p);
    out[i * 4 + 3] = std::uint8_t(p >> 24);
  }
  return out;
}

// Screenshots are written while the application's single thread waits, a
// whole screen at a time: libpng's fast setting (quick deflate, no filter
// search) makes that several times shorter than the default, for files about
// a quarter larger.
std::vector<std::uint8_t> Frame::encodePng() const {
  if (width_ == 0 || height_ == 0) throw std::runtime_error("cannot encode an empty frame");
  const std::vector<std::uint8_t> rgba = toRGBA();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  image.format = PNG_FORMAT_RGBA;
  image.flags = PNG_IMAGE_FLAG_FAST;
  // The buffer starts at libpng's upper bound for this image and is cut to the real size after
  // encoding.
  std::vector<std::uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = out.size();
  const bool ok = png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr) != 0;
  const std::string why = image.message;
  png_image_free(&image);
  if (!ok) throw std::runtime_error("PNG encoding failed: " + why);
  out.resize(size);
  return out;
}

void Frame::writePng(const std::string& path) const {
  // Encoding comes before opening the file, because opening truncates it: a failed encode leaves
  // an existing file untouched.
  auto bytes = encodePng();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace vorn::platform
