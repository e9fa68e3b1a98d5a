#pragma once
// Lays out styled text in a text field's box: paragraphs at line breaks,
// word wrap at spaces (a word wider than the line breaks between
// characters), alignment, margins, indent and leading. Positions are in the
// field's own space, including the runtime's 2-pixel gutter on every side.

#include <cstdint>
#include <vector>

#include "platform/text/StyledText.h"
#include "platform/text/FontFace.h"

namespace vorn::platform {

struct LaidGlyph {
  std::uint32_t glyph;
  double x;  // pen position of the glyph on its line
  std::size_t charIndex;
};

struct GlyphRun {
  const FontFace* face;
  double size;
  std::uint32_t color;
  bool underline;
  std::vector<LaidGlyph> glyphs;
};

struct TextLine {
  std::size_t begin = 0;  // first character
  std::size_t end = 0;    // after the last character (line break excluded)
  double x = 0;           // left edge of the first character
  double y = 0;           // top of the line
  double width = 0;       // without trailing spaces
  double ascent = 0;
  double descent = 0;
  double leading = 0;
  double baseline() const { return y + ascent; }
  double height() const { return ascent + descent; }
  // Left edge of each character begin..end, plus the end of the last one.
  std::vector<double> charX;
  std::vector<GlyphRun> runs;
};

struct TextLayoutResult {
  std::vector<TextLine> lines;
  double textWidth = 0;
  double textHeight = 0;
};

class TextLayout {
 public:
  static constexpr double GUTTER = 2;
  // width is the field's width; with wordWrap false lines never break
  // except at line breaks.
  static TextLayoutResult layout(const StyledText& text, const TextFormat& emptyFormat, double width,
                                 bool wordWrap);
};

}  // namespace vorn::platform
