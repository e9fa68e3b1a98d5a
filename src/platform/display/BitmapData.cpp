/*
 * Holds a picture as 32-bit pixels premultiplied by their alpha, while callers read and write
 * straight ARGB, so the pixel methods convert on the way in and out. Changes to the pixels advance
 * the display revision, which is what makes a presenter draw again. Once disposed, a picture has
 * no size, and the methods that check validity throw.
 */
#include "platform/display/BitmapData.h"

#include <algorithm>
#include <cmath>

#include "platform/display/DisplayObject.h"
#include "platform/display/PictureDecoder.h"

namespace vorn::platform {

namespace {
const char* kInvalid = "Error #2015: Invalid BitmapData.";
}

BitmapData::BitmapData(int width, int height, bool transparent, std::uint32_t fillColor)
    : width_(width), height_(height), transparent_(transparent) {
  // The product is taken in 64 bits so that it cannot overflow before it is compared with the
  // limit.
  if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE ||
      std::int64_t(width) * height > MAX_PIXELS)
    throw std::invalid_argument(kInvalid);
  if (!transparent) fillColor |= 0xFF000000u;
  pixels_.assign(std::size_t(width) * height, premultiply(fillColor));
}

std::shared_ptr<BitmapData> BitmapData::decode(std::span<const std::uint8_t> bytes) {
  return PictureDecoder::decode(bytes);
}

void BitmapData::checkValid() const {
  if (disposed_) throw std::invalid_argument(kInvalid);
}

void BitmapData::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // Swapping with an empty vector releases the memory, which clear() would keep reserved.
  std::vector<std::uint32_t>().swap(pixels_);
  width_ = height_ = 0;
  changed();
}

// Scales each colour channel by alpha with rounding: 0x80FF8000 becomes 0x80804000. Alpha 0
// discards the colour altogether.
std::uint32_t BitmapData::premultiply(std::uint32_t argb) {
  std::uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  auto ch = [a](std::uint32_t v) { return (v * a + 127) / 255; };
  return (a << 24) | (ch((argb >> 16) & 255) << 16) | (ch((argb >> 8) & 255) << 8) | ch(argb & 255);
}

// Undoes premultiply as far as rounding allows: 0x80804000 returns to 0x80FF8000, but at alpha 1 a
// channel of 100 was stored as 0 and stays 0.
std::uint32_t BitmapData::unpremultiply(std::uint32_t p) {
  std::uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  auto ch = [a](std::uint32_t v) { return std::min<std::uint32_t>(255, (v * 255 + a / 2) / a); };
  return (a << 24) | (ch((p >> 16) & 255) << 16) | (ch((p >> 8) & 255) << 8) | ch(p & 255);
}

std::uint32_t BitmapData::getPixel32(int x, int y) const {
  checkValid();
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return unpremultiply(pixels_[std::size_t(y) * width_ + x]);
}

void BitmapData::setPixel32(int x, int y, std::uint32_t argb) {
  checkValid();
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  if (!transparent_) argb |= 0xFF000000u;
  pixels_[std::size_t(y) * width_ + x] = premultiply(argb);
  changed();
}

void BitmapData::fillRect(const Rectangle& r, std::uint32_t argb) {
  checkValid();
  if (!transparent_) argb |= 0xFF000000u;
  // Edges are floored and the right and bottom ones are exclusive: x 0.5 with width 2 ends at 2.5
  // and fills columns 0 and 1.
  int x0 = std::max(0, int(std::floor(r.x))), y0 = std::max(0, int(std::floor(r.y)));
  int x1 = std::min(width_, int(std::floor(r.right()))), y1 = std::min(height_, int(std::floor(r.bottom())));
  std::uint32_t p = premultiply(argb);
  for (int y = y0; y < y1; ++y) std::fill_n(pixels_.begin() + std::size_t(y) * width_ + x0, std::max(0, x1 - x0), p);
  changed();
}

std::shared_ptr<BitmapData> BitmapData::clone() const {
  checkValid();
  auto c = std::make_shared<BitmapData>(width_, height_, transparent_, 0);
  // Copies the stored premultiplied values directly, so cloning adds no rounding loss.
  c->pixels_ = pixels_;
  return c;
}

void BitmapData::changed() { DisplayObject::touchRevision(); }

}  // namespace vorn::platform
