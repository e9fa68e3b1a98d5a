/*
 * Loads one font from memory with FreeType, answers measurements from it and lends it to Cairo for
 * drawing. Glyph indices and advances are cached on first use from const methods, without locking,
 * so calls on one object must not overlap between threads. Advances are taken once at a fixed size
 * and scaled, while kerning and metrics are scaled from font units.
 */
#include "platform/text/FontFace.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>
#include <unordered_map>

namespace vorn::platform {

namespace {
// If initialisation throws, the static stays unset and the next call tries again.
FT_Library library() {
  // Never released: Cairo's font caches may refer to faces until exit.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l)) throw std::runtime_error("FreeType could not be initialised");
    return l;
  }();
  return lib;
}
constexpr int kUnits = 64;  // measure at 64 px per em, scale linearly
}  // namespace

struct FontFace::Impl {
  // FreeType reads from this buffer without copying it, so it must neither change nor be freed
  // while either face is open.
  std::vector<std::uint8_t> bytes;
  FT_Face measure = nullptr;
  FT_Face draw = nullptr;
  mutable cairo_font_face_t* cairo = nullptr;
  mutable std::unordered_map<std::uint32_t, double> advances;  // at kUnits px
  mutable std::unordered_map<char32_t, std::uint32_t> glyphs;
};

FontFace::FontFace(std::string family, std::vector<std::uint8_t> bytes, bool bold, bool italic)
    : family_(std::move(family)), bold_(bold), italic_(italic), impl_(std::make_unique<Impl>()) {
  impl_->bytes = std::move(bytes);
  auto open = [&](FT_Face* f) {
    if (impl_->bytes.empty() ||
        FT_New_Memory_Face(library(), impl_->bytes.data(), FT_Long(impl_->bytes.size()), 0, f) != 0)
      throw std::invalid_argument("not a font file FreeType can read");
  };
  open(&impl_->measure);
  try {
    open(&impl_->draw);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the first face has to be closed
    // here.
    FT_Done_Face(impl_->measure);
    throw;
  }
  // advance() depends on this size staying set on the measuring face.
  FT_Set_Pixel_Sizes(impl_->measure, 0, kUnits);
}

FontFace::~FontFace() {
  // Cairo may still hold the drawing face in its caches; both faces and the
  // bytes are left to the process's end when a Cairo face was made.
  if (impl_->cairo) {
    impl_.release();
    return;
  }
  FT_Done_Face(impl_->measure);
  FT_Done_Face(impl_->draw);
}

std::uint32_t FontFace::glyphIndex(char32_t cp) const {
  auto it = impl_->glyphs.find(cp);
  if (it != impl_->glyphs.end()) return it->second;
  // A character the font lacks gives index 0, which is cached like any other.
  std::uint32_t g = FT_Get_Char_Index(impl_->measure, FT_ULong(cp));
  impl_->glyphs.emplace(cp, g);
  return g;
}

double FontFace::advance(std::uint32_t glyph, double size) const {
  auto it = impl_->advances.find(glyph);
  double a;
  if (it != impl_->advances.end()) {
    a = it->second;
  } else {
    a = 0;
    // linearHoriAdvance is a 16.16 fixed-point number: 2097152 / 65536 is 32 px at 64 px per em,
    // so size 16 gives 8 px. A glyph that fails to load is cached with advance 0.
    if (FT_Load_Glyph(impl_->measure, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
      a = impl_->measure->glyph->linearHoriAdvance / 65536.0;
    impl_->advances.emplace(glyph, a);
  }
  return a * size / kUnits;
}

double FontFace::kerning(std::uint32_t left, std::uint32_t right, double size) const {
  if (!FT_HAS_KERNING(impl_->measure) || !left || !right) return 0;
  FT_Vector k{};
  if (FT_Get_Kerning(impl_->measure, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0;
  // Unscaled kerning is in font units: -50 at 1000 units per em and size 20 gives -1 px.
  return double(k.x) * size / impl_->measure->units_per_EM;
}

FontMetrics FontFace::metrics(double size) const {
  FT_Face f = impl_->measure;
  double em = f->units_per_EM ? f->units_per_EM : 1000;
  // FreeType's descender is normally negative, hence the sign change: -200 at 1000 units per em
  // and size 20 becomes 4 px.
  return {f->ascender * size / em, -f->descender * size / em};
}

void* FontFace::cairoFace() const {
  // This object keeps the reference, so callers borrow the pointer and must not destroy it.
  if (!impl_->cairo) impl_->cairo = cairo_ft_font_face_create_for_ft_face(impl_->draw, FT_LOAD_NO_HINTING);
  return impl_->cairo;
}

}  // namespace vorn::platform
