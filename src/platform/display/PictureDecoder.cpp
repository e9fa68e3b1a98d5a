/*
 * Turns PNG or JPEG bytes into a BitmapData of premultiplied ARGB pixels. decode picks the path by
 * signature; each path checks the header's size, fills the bitmap through a per-pixel helper and
 * calls changed() once the pixels are written. libpng reports failure by return value and libjpeg
 * by a longjmp back into decodeJpeg, and both end as a PictureError.
 */
#include "platform/display/PictureDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/display/BitmapData.h"

namespace vorn::platform {

namespace {

// The sides arrive widened to 64 bits, so their product cannot wrap before it is compared.
void checkSize(std::uint64_t w, std::uint64_t h) {
  if (w < 1 || h < 1 || w > BitmapData::MAX_SIDE || h > BitmapData::MAX_SIDE ||
      w * h > std::uint64_t(BitmapData::MAX_PIXELS))
    throw PictureError("picture too large or empty: " + std::to_string(w) + " x " + std::to_string(h));
}

// mgr must stay the first member: libjpeg hands back a pointer to it, and jpegFail casts that to
// the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg does not allow error_exit to return, and its default ends the process. Jumping to
// decodeJpeg, which then throws, keeps C++ exceptions from unwinding through libjpeg's C frames.
void jpegFail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// The per-pixel loops are functions of their own so that the fuzz build can
// leave them untraced: they decide nothing, and tracing their loop test cost
// a picture of sixteen million pixels most of its decoding time.
void rgbaToPremultiplied(const std::uint8_t* rgba, std::uint32_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    // Packs the bytes R, G, B, A as 0xAARRGGBB: 10 20 30 80 in hex becomes 0x80102030.
    std::uint32_t argb = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    out[i] = BitmapData::premultiply(argb);
  }
}

void rgbRowToOpaque(const std::uint8_t* rgb, std::uint32_t* out, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* p = &rgb[x * 3];
    // With full alpha, premultiplied and plain colours are equal, so no premultiply call is
    // needed.
    out[x] = 0xFF000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
  }
}

}  // namespace

std::shared_ptr<BitmapData> PictureDecoder::decode(std::span<const std::uint8_t> bytes) {
  static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), png, 8) == 0) return decodePng(bytes);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return decodeJpeg(bytes);
  throw PictureError("not a PNG or JPEG picture");
}

std::shared_ptr<BitmapData> PictureDecoder::decodePng(std::span<const std::uint8_t> bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw PictureError(std::string("damaged PNG: ") + image.message);
  try {
    checkSize(image.width, image.height);
  } catch (...) {
    // Reading has begun, so libpng holds state that the exception would otherwise leak.
    png_image_free(&image);
    throw;
  }
  bool transparent = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0 || image.colormap_entries > 0;
  // Asks for RGBA output whatever the file stores. PNG_IMAGE_SIZE depends on this, so it must be
  // set first; 100 x 50 pixels then take 20000 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    std::string msg = image.message;
    png_image_free(&image);
    throw PictureError("damaged PNG: " + msg);
  }
  auto bd = std::make_shared<BitmapData>(int(image.width), int(image.height), transparent, 0);
  std::uint32_t* out = bd->pixels();
  rgbaToPremultiplied(rgba.data(), out, std::size_t(image.width) * image.height);
  bd->changed();
  return bd;
}

std::shared_ptr<BitmapData> PictureDecoder::decodeJpeg(std::span<const std::uint8_t> bytes) {
  jpeg_decompress_struct info;
  JpegError err;
  // jpeg_std_error fills in the defaults, so the overrides must follow it, and all of it must
  // precede jpeg_create_decompress, which can already fail.
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  err.message[0] = 0;
  // Everything that must be freed on a longjmp lives outside this frame's
  // automatic C++ objects, which a longjmp would skip.
  std::shared_ptr<BitmapData>* result = new std::shared_ptr<BitmapData>();
  std::vector<std::uint8_t>* row = new std::vector<std::uint8_t>();
  std::string* failure = new std::string();
  // The first pass returns 0; a later jpegFail lands here with 1. The three pointers are set
  // before setjmp and not changed afterwards, so they still hold their values here.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    std::string msg = *failure + err.message;
    delete result;
    delete row;
    delete failure;
    throw PictureError("damaged JPEG: " + msg);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  std::uint64_t w = info.image_width, h = info.image_height;
  // Repeats checkSize's test because a throw from here would skip the cleanup in the setjmp
  // branch.
  if (w < 1 || h < 1 || w > BitmapData::MAX_SIDE || h > BitmapData::MAX_SIDE ||
      w * h > std::uint64_t(BitmapData::MAX_PIXELS)) {
    *failure = "picture too large or empty";
    jpegFail(reinterpret_cast<j_common_ptr>(&info));
  }
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    *failure = "CMYK pictures are not supported";
    jpegFail(reinterpret_cast<j_common_ptr>(&info));
  }
  // Forces three bytes per pixel, the stride rgbRowToOpaque expects, for greyscale files too.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  *result = std::make_shared<BitmapData>(int(info.output_width), int(info.output_height), false, 0);
  row->resize(std::size_t(info.output_width) * info.output_components);
  std::uint32_t* out = (*result)->pixels();
  while (info.output_scanline < info.output_height) {
    JSAMPROW rp = row->data();
    // The read advances output_scanline, so the row's index is taken beforehand: row 2 of a
    // picture 100 wide goes to out + 200.
    std::size_t y = info.output_scanline;
    if (jpeg_read_scanlines(&info, &rp, 1) != 1) break;
    rgbRowToOpaque(row->data(), out + y * info.output_width, info.output_width);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::shared_ptr<BitmapData> bd = std::move(*result);
  // Freed only after the last libjpeg call, since a jump after these deletes would free them
  // twice.
  delete result;
  delete row;
  delete failure;
  bd->changed();
  return bd;
}

}  // namespace vorn::platform
