/*
 * Turns styled text into positioned lines in two passes. The first measures each character with
 * its run's face and folds kerning into the advances. The second cuts one line at a time from
 * those advances, then aligns it, records caret positions and groups its glyphs into runs of equal
 * face, size, colour and underline. Faces come from the shared FontRegistry, and the result holds
 * raw pointers to them. The vertical position starts at the gutter and grows by each line's
 * ascent, descent and leading.
 */
#include "platform/text/TextLayout.h"

#include <algorithm>

#include "platform/text/FontRegistry.h"

namespace vorn::platform {

namespace {

// Measurements of one character, indexed like the text. The format pointer refers into the
// StyledText's runs, so it is valid only while those are unchanged.
struct CharInfo {
  const FontFace* face;
  std::uint32_t glyph;
  double advance;
  FontMetrics m;
  const TextFormat* format;
};

FontMetrics metricsFor(const FontFace* face, double size) {
  if (face) return face->metrics(size);
  // No face: the line keeps a plausible height so that the box and the
  // caret stay where they would be.
  return {size * 0.9, size * 0.25};
}

const FontFace* faceFor(const TextFormat& f) {
  return FontRegistry::instance().find(f.font.value_or(""), f.bold.value_or(false), f.italic.value_or(false));
}

bool isBreak(char32_t c) { return c == '\n' || c == '\r'; }

}  // namespace

TextLayoutResult TextLayout::layout(const StyledText& st, const TextFormat& emptyFormat, double width,
                                    bool wordWrap) {
  TextLayoutResult out;
  const std::u32string& text = st.text;
  std::vector<CharInfo> info(text.size());
  {
    const FontFace* prevFace = nullptr;
    std::uint32_t prevGlyph = 0;
    double prevSize = 0;
    for (const auto& run : st.runs) {
      const FontFace* face = faceFor(run.format);
      double size = run.format.size.value_or(12);
      FontMetrics m = metricsFor(face, size);
      for (std::size_t i = run.begin; i < run.end && i < text.size(); ++i) {
        char32_t c = text[i];
        CharInfo ci{face, 0, 0, m, &run.format};
        if (face && !isBreak(c)) {
          ci.glyph = face->glyphIndex(c == '\t' ? U' ' : c);
          ci.advance = face->advance(ci.glyph, size);
          // Kerning needs two neighbours of the same face and size. A line break clears prevFace,
          // so no pair reaches across it.
          if (prevFace == face && prevSize == size) {
            double k = face->kerning(prevGlyph, ci.glyph, size);
            // Kerning moves this glyph toward the previous one: fold it
            // into the previous advance.
            if (k != 0 && i > 0) info[i - 1].advance += k;
          }
        }
        prevFace = isBreak(c) ? nullptr : face;
        prevGlyph = ci.glyph;
        prevSize = size;
        info[i] = ci;
      }
    }
  }

  double y = GUTTER;
  std::size_t i = 0;
  bool firstLineOfParagraph = true;
  const TextFormat* lastFormat = &emptyFormat;
  for (;;) {
    // One line from i.
    std::size_t paraEnd = i;
    while (paraEnd < text.size() && !isBreak(text[paraEnd])) ++paraEnd;
    // Paragraph attributes are taken from the first character of each line, wrapped lines
    // included. With no text at all, emptyFormat supplies them.
    const TextFormat& pf = i < text.size() ? *info[i].format : *lastFormat;
    double left = GUTTER + pf.leftMargin.value_or(0) + (firstLineOfParagraph ? pf.indent.value_or(0) : 0);
    double avail = width - left - GUTTER - pf.rightMargin.value_or(0);

    std::size_t lineEnd = paraEnd;
    if (wordWrap) {
      double x = 0;
      std::size_t lastBreak = std::string::npos;  // index after a space
      for (std::size_t k = i; k < paraEnd; ++k) {
        bool space = text[k] == ' ' || text[k] == '\t';
        // Spaces never cause a wrap and may hang past the edge. Requiring k > i puts at least one
        // character on each line, so a very narrow box cannot loop forever. With avail 50 and
        // advances of 10, "abc defg" reaches x = 50 after "d"; "e" would make 60, so the line ends
        // at lastBreak = 4 and "defg" starts the next.
        if (!space && x + info[k].advance > avail && k > i) {
          lineEnd = lastBreak != std::string::npos ? lastBreak : k;
          break;
        }
        x += info[k].advance;
        if (space) lastBreak = k + 1;
      }
    }

    TextLine line;
    line.begin = i;
    line.end = lineEnd;
    double asc = 0, desc = 0;
    for (std::size_t k = i; k < lineEnd; ++k) {
      asc = std::max(asc, info[k].m.ascent);
      desc = std::max(desc, info[k].m.descent);
    }
    // A line without characters takes its height from the paragraph format; otherwise blank lines
    // would collapse to zero height.
    if (lineEnd == i) {
      FontMetrics m = metricsFor(faceFor(pf), pf.size.value_or(12));
      asc = m.ascent;
      desc = m.descent;
    }
    line.ascent = asc;
    line.descent = desc;
    line.leading = pf.leading.value_or(0);
    double w = 0, trimmed = 0;
    for (std::size_t k = i; k < lineEnd; ++k) {
      w += info[k].advance;
      // Holds the width up to the last visible character, so trailing spaces do not shift centred
      // or right-aligned text.
      if (text[k] != ' ' && text[k] != '\t') trimmed = w;
    }
    line.width = trimmed;
    std::string align = pf.align.value_or("left");
    // With avail 100 and a trimmed width of 60, center gives an offset of 20 and right gives 40.
    // Other values start at the left.
    double offset = align == "center" ? (avail - trimmed) / 2 : align == "right" ? avail - trimmed : 0;
    // A line wider than the box starts at its left edge.
    if (offset < 0) offset = 0;
    line.x = left + offset;
    line.y = y;
    double x = line.x;
    line.charX.reserve(lineEnd - i + 1);
    for (std::size_t k = i; k < lineEnd; ++k) {
      line.charX.push_back(x);
      const CharInfo& ci = info[k];
      // A character without a face or with glyph 0 draws nothing, but still gets its charX entry
      // and its advance below.
      if (ci.face && ci.glyph) {
        const TextFormat& f = *ci.format;
        double size = f.size.value_or(12);
        std::uint32_t color = f.color.value_or(0);
        bool ul = f.underline.value_or(false);
        if (line.runs.empty() || line.runs.back().face != ci.face || line.runs.back().size != size ||
            line.runs.back().color != color || line.runs.back().underline != ul)
          line.runs.push_back({ci.face, size, color, ul, {}});
        if (text[k] != ' ' && text[k] != '\t') line.runs.back().glyphs.push_back({ci.glyph, x, k});
      }
      x += ci.advance;
    }
    // The extra entry makes charX one longer than the line, giving the caret a place after the
    // last character.
    line.charX.push_back(x);
    // Counts margin and indent but neither the gutter nor the alignment offset.
    out.textWidth = std::max(out.textWidth, trimmed + (left - GUTTER));
    out.lines.push_back(std::move(line));
    y += asc + desc + pf.leading.value_or(0);
    if (lineEnd > i) lastFormat = info[lineEnd - 1].format;

    if (lineEnd < paraEnd) {
      // Wrapped: the next line starts after the break's spaces were kept on
      // this one.
      i = lineEnd;
      firstLineOfParagraph = false;
      continue;
    }
    if (paraEnd >= text.size()) break;
    // Skip the line break ("\r\n" counts once).
    i = paraEnd + 1;
    if (text[paraEnd] == '\r' && i < text.size() && text[i] == '\n') ++i;
    firstLineOfParagraph = true;
    if (i >= text.size()) {
      // The text ends with a break: an empty last line holds the caret.
      const TextFormat& f = *info[paraEnd].format;
      FontMetrics m = metricsFor(faceFor(f), f.size.value_or(12));
      TextLine empty;
      empty.begin = empty.end = i;
      empty.x = GUTTER + f.leftMargin.value_or(0);
      empty.y = y;
      empty.ascent = m.ascent;
      empty.descent = m.descent;
      empty.charX.push_back(empty.x);
      out.lines.push_back(std::move(empty));
      y += m.ascent + m.descent;
      break;
    }
  }
  // The last line's leading does not count.
  double h = 0;
  for (std::size_t k = 0; k < out.lines.size(); ++k)
    h += out.lines[k].height() + (k + 1 < out.lines.size() ? out.lines[k].leading : 0);
  out.textHeight = h;
  return out;
}

}  // namespace vorn::platform
