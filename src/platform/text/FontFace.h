#pragma once
// One registered font face: the font file's bytes and two FreeType faces
// made from them, one for measuring and one handed to Cairo for drawing
// (Cairo sets the size of its face whenever it draws, so sharing one face
// would let a measurement change a size Cairo believes it set).
// Measurements are unhinted, so text is laid out the same at every scale.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorn::platform {

struct FontMetrics {
  double ascent = 0;   // above the baseline, pixels
  double descent = 0;  // below the baseline, positive, pixels
};

class FontFace {
 public:
  // Throws std::invalid_argument when FreeType cannot read the bytes.
  FontFace(std::string family, std::vector<std::uint8_t> bytes, bool bold, bool italic);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const std::string& family() const { return family_; }
  bool bold() const { return bold_; }
  bool italic() const { return italic_; }

  std::uint32_t glyphIndex(char32_t cp) const;
  // Horizontal advance of a glyph at size pixels per em.
  double advance(std::uint32_t glyph, double size) const;
  double kerning(std::uint32_t left, std::uint32_t right, double size) const;
  FontMetrics metrics(double size) const;

  // The Cairo font face (cairo_font_face_t*), made on first use.
  void* cairoFace() const;

 private:
  struct Impl;
  std::string family_;
  bool bold_;
  bool italic_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::platform
