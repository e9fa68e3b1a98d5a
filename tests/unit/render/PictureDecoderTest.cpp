/*
 * Checks how encoded pictures become BitmapData and how a bitmap behaves afterwards. Good input
 * comes from a Frame encoded to PNG and from a JPEG fixture on disk; bad input is cut from that
 * fixture or assembled byte by byte by the helpers, with correct checksums so that decoding gets
 * past them to the fault under test. Failures are expected as PictureError and are matched by a
 * part of the message. The last test needs no decoder and covers pixel access, size limits and
 * disposal.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/render/Frame.h"
#include "support/TestSupport.h"

using namespace vorn::platform;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Appends the highest byte first, the order PNG uses for its numbers: 100000 is 0x000186A0 and
// becomes 00 01 86 A0.
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int s : {24, 16, 8, 0}) v.push_back(std::uint8_t(x >> s));
}

// The length field counts the data without the four type letters, while the checksum covers both.
// IHDR passes 17 bytes and gets length 13. The input must hold at least the four letters, or the
// subtraction wraps around.
void putChunk(std::vector<std::uint8_t>& v, const std::vector<std::uint8_t>& typeAndData) {
  put32(v, std::uint32_t(typeAndData.size() - 4));
  v.insert(v.end(), typeAndData.begin(), typeAndData.end());
  put32(v, std::uint32_t(crc32(0, typeAndData.data(), uInt(typeAndData.size()))));
}

// A PNG whose header claims a size, with valid checksums, and pixel data
// that is not a compressed stream.
std::vector<std::uint8_t> pngHeaderClaiming(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr = {'I', 'H', 'D', 'R'};
  put32(ihdr, w);
  put32(ihdr, h);
  // Bit depth 8 and colour type 6 (RGB with alpha), then the standard compression and filter
  // methods and no interlacing.
  for (std::uint8_t b : {8, 6, 0, 0, 0}) ihdr.push_back(b);
  putChunk(v, ihdr);
  putChunk(v, {'I', 'D', 'A', 'T', 1, 2, 3, 4});
  putChunk(v, {'I', 'E', 'N', 'D'});
  return v;
}

}  // namespace

TEST(PictureDecoder, PngKeepsPixelsAndTransparency) {
  Frame f(3, 2);
  // Opaque red, half-transparent green, transparent.
  f.data()[0] = 0xFFFF0000;
  // A Frame holds premultiplied colour, so full green at alpha 0x80 is stored as about 0x80.
  // getPixel32() gives straight colour again, and the rounding on the way there and back is why
  // green is compared with a tolerance of 2.
  f.data()[1] = BitmapData::premultiply(0x8000FF00);
  f.data()[2] = 0;
  auto png = f.encodePng();
  auto bd = BitmapData::decode(png);
  ASSERT_EQ(bd->width(), 3);
  ASSERT_EQ(bd->height(), 2);
  EXPECT_TRUE(bd->transparent());
  EXPECT_EQ(bd->getPixel32(0, 0), 0xFFFF0000u);
  EXPECT_EQ(bd->getPixel32(1, 0) >> 24, 0x80u);
  EXPECT_NEAR(double((bd->getPixel32(1, 0) >> 8) & 255), 255, 2);
  EXPECT_EQ(bd->getPixel32(2, 0), 0u);
}

TEST(PictureDecoder, JpegDecodesOpaque) {
  auto bytes = bytesOf(vorn::test::readFile(std::string(VORN_SOURCE_DIR) + "/tests/fixtures/display/red-blue-16x8.jpg"));
  auto bd = BitmapData::decode(bytes);
  ASSERT_EQ(bd->width(), 16);
  ASSERT_EQ(bd->height(), 8);
  EXPECT_FALSE(bd->transparent());
  // Both samples lie well away from the border between the halves, where JPEG compression mixes
  // the colours. The limits of 180 and 80 are wide because the format is lossy.
  std::uint32_t left = bd->getPixel32(2, 4), right = bd->getPixel32(13, 4);
  EXPECT_EQ(left >> 24, 0xFFu);
  EXPECT_GT(int((left >> 16) & 255), 180);
  EXPECT_LT(int(left & 255), 80);
  EXPECT_GT(int(right & 255), 180);
  EXPECT_LT(int((right >> 16) & 255), 80);
}

TEST(PictureDecoder, BadInputGivesAClearError) {
  auto jpeg = bytesOf(vorn::test::readFile(std::string(VORN_SOURCE_DIR) + "/tests/fixtures/display/red-blue-16x8.jpg"));
  // Forty bytes keep the opening that identifies a JPEG, so the error must be about damage and not
  // about an unknown format.
  std::vector<std::uint8_t> truncatedHeader(jpeg.begin(), jpeg.begin() + 40);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  // The huge picture also has unusable pixel data, so "too large" shows that the size is judged
  // from the header first. At four bytes a pixel it would take 40 GB.
  std::vector<Case> cases = {
      {"empty", {}, "not a PNG or JPEG picture"},
      {"text", bytesOf("GIF89a..."), "not a PNG or JPEG picture"},
      {"huge PNG header", pngHeaderClaiming(100000, 100000), "too large"},
      {"PNG without pixels", pngHeaderClaiming(4, 4), "damaged PNG"},
      {"JPEG cut in its header", truncatedHeader, "damaged JPEG"},
  };
  for (const auto& c : cases) {
    try {
      BitmapData::decode(c.bytes);
      ADD_FAILURE() << c.what << ": decoded";
    } catch (const PictureError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(BitmapDataTest, PixelAccessFillAndDispose) {
  BitmapData bd(4, 4, true, 0x00000000);
  // The rectangle is x, y, width, height, so it covers columns and rows 1 to 2 and leaves (0, 0)
  // untouched.
  bd.fillRect({1, 1, 2, 2}, 0xFF336699);
  EXPECT_EQ(bd.getPixel32(1, 1), 0xFF336699u);
  EXPECT_EQ(bd.getPixel32(0, 0), 0u);
  EXPECT_EQ(bd.getPixel(2, 2), 0x336699u);
  EXPECT_EQ(bd.getPixel32(9, 9), 0u);  // outside reads as nothing
  // Without transparency the given alpha is ignored and reads back as 0xFF.
  BitmapData opaque(2, 2, false, 0x00123456);
  EXPECT_EQ(opaque.getPixel32(0, 0), 0xFF123456u);
  EXPECT_THROW(BitmapData(0, 5), std::invalid_argument);
  EXPECT_THROW(BitmapData(8192, 1), std::invalid_argument);
  bd.dispose();
  EXPECT_TRUE(bd.disposed());
  EXPECT_EQ(bd.width(), 0);
  // A disposed bitmap throws even for a position that used to be valid, unlike a live one, which
  // answers 0 for positions outside.
  EXPECT_THROW(bd.getPixel32(1, 1), std::invalid_argument);
}
