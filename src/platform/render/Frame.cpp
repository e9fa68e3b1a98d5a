#include "platform/render/Frame.h"

#include <cairo.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/display/BitmapData.h"

namespace vorn::platform {

void Frame::resize(int width, int height) {
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
  pixels_.assign(std::size_t(width_) * height_, 0);
}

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

namespace {
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::vector<std::uint8_t> Frame::encodePng() const {
  std::vector<std::uint8_t> out;
  if (width_ == 0 || height_ == 0) throw std::runtime_error("cannot encode an empty frame");
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels_.data())), CAIRO_FORMAT_ARGB32, width_,
      height_, strideBytes());
  cairo_status_t st = cairo_surface_write_to_png_stream(s, appendBytes, &out);
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) throw std::runtime_error(std::string("PNG encoding failed: ") +
                                                           cairo_status_to_string(st));
  return out;
}

void Frame::writePng(const std::string& path) const {
  auto bytes = encodePng();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace vorn::platform
