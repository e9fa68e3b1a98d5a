/*
 * Walks a display tree and paints it with Cairo straight into a frame's memory. Both entry points
 * wrap the frame in a surface, prepare a context and hand objects to a Painter, whose object() and
 * content() call each other down the tree, carrying the accumulated matrix and alpha. An object
 * that needs a layer is drawn by a second Painter on a temporary surface, filtered, then composed
 * onto the first. Drawing methods set the full matrix themselves instead of adding to the current
 * one, and bracket their state changes with save and restore so siblings start clean.
 */
#include "platform/render/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Shader.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/render/FilterEffects.h"
#include "platform/text/FontRegistry.h"

namespace vorn::platform {

namespace {

struct IRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

// Rounds to the smallest whole-pixel rectangle that covers r: a span from 1.2 to 3.5 becomes x =
// 1, w = 3. Partly covered edge pixels are kept.
IRect outward(const Rectangle& r) {
  int x0 = int(std::floor(r.x)), y0 = int(std::floor(r.y));
  int x1 = int(std::ceil(r.right())), y1 = int(std::ceil(r.bottom()));
  return {x0, y0, x1 - x0, y1 - y0};
}

// Rectangles that do not meet give a width or height of 0, which empty() reports, rather than a
// negative size.
IRect intersect(const IRect& a, const IRect& b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

cairo_matrix_t toCairo(const Matrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
  return c;
}

void setRgb(cairo_t* cr, std::uint32_t rgb, double alpha) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, alpha);
}

// Modes without a case of their own, Normal among them, are composed as plain source-over.
cairo_operator_t operatorFor(BlendMode mode) {
  switch (mode) {
    case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Add: return CAIRO_OPERATOR_ADD;
    default: return CAIRO_OPERATOR_OVER;
  }
}

// One average scale for a matrix that may stretch its axes differently: factors 2 and 8 have
// determinant 16 and give 4. The absolute value keeps mirrored objects positive.
double scaleOf(const Matrix& m) { return std::sqrt(std::abs(m.determinant())); }

// The surface borrows the bitmap's pixels without copying, so the bitmap must outlive it. The
// const_cast is only there for Cairo's signature; callers use the surface as a source and do not
// draw on it.
cairo_surface_t* surfaceFor(const BitmapData& bd) {
  return cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bd.pixels())), CAIRO_FORMAT_ARGB32, bd.width(),
      bd.height(), bd.width() * 4);
}

// Paints onto one surface, with clip_ as that surface's bounds in its own pixels. It limits the
// size of layers and shader patches; it is not set as a Cairo clip.
class Painter {
 public:
  explicit Painter(IRect surfaceClip) : clip_(surfaceClip) {}

  void object(cairo_t* cr, const DisplayObject& o, const Matrix& parent, double alpha) {
    if (!o.visible()) return;
    // Alpha multiplies down the tree: 0.5 inside a parent of 0.5 draws at 0.25. At zero the whole
    // subtree is skipped, children included.
    double a = alpha * o.alpha();
    if (a <= 0) return;
    Matrix m = o.transformMatrix().then(parent);
    bool layer = !o.filterList().empty() || o.blendMode() != BlendMode::Normal;
    if (!layer) {
      withScroll(cr, o, m, [&] { content(cr, o, m, a); });
      return;
    }
    double s = scaleOf(m);
    int pad = 0;
    // Paddings add up because each filter works on the previous one's output: reaches of 4 and 6
    // pixels can carry a pixel 10 away.
    for (const auto& f : o.filterList()) pad += FilterEffects::padding(*f, s);
    Rectangle local = o.localBounds();
    if (o.scrollRect()) local = local.intersection(*o.scrollRect());
    if (local.isEmpty()) return;
    IRect region = outward(m.transformRect(local).inflated(pad, pad));
    // Content just off the surface can still blur or cast a shadow into view, so the visible area
    // is widened by pad. A 100 pixel wide surface with pad 10 keeps x from -10 to 110; anything
    // farther cannot show.
    IRect reach = {clip_.x - pad, clip_.y - pad, clip_.w + 2 * pad, clip_.h + 2 * pad};
    region = intersect(region, reach);
    if (region.empty()) return;
    cairo_surface_t* layerSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, region.w, region.h);
    cairo_t* lc = cairo_create(layerSurface);
    prepare(lc);
    // Moves the region's corner to the layer's origin. With region.x = -10, a point at device x 0
    // lands in layer column 10.
    Matrix shifted = m.then(Matrix(1, 0, 0, 1, -region.x, -region.y));
    Painter inner({0, 0, region.w, region.h});
    // The layer is drawn at full alpha because a is applied once when it is composed below;
    // passing a here would apply it twice. Blend modes of children mix only with what is already
    // in this layer.
    inner.withScroll(lc, o, shifted, [&] { inner.content(lc, o, shifted, 1.0); });
    cairo_destroy(lc);
    // Cairo must finish its drawing before the filters touch the pixels directly, and must be told
    // afterwards, through mark_dirty, that they changed.
    cairo_surface_flush(layerSurface);
    auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(layerSurface));
    // Surfaces of this format are tightly packed at these widths.
    if (cairo_image_surface_get_stride(layerSurface) == region.w * 4)
      for (const auto& f : o.filterList()) FilterEffects::apply(*f, px, region.w, region.h, s);
    cairo_surface_mark_dirty(layerSurface);
    cairo_save(cr);
    // region is in device pixels, so the object matrix must not apply again. The clip on cr stays
    // in force, so an ancestor's scroll rectangle also cuts the filtered margins.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, layerSurface, region.x, region.y);
    cairo_set_operator(cr, operatorFor(o.blendMode()));
    cairo_paint_with_alpha(cr, a);
    cairo_restore(cr);
    cairo_surface_destroy(layerSurface);
  }

  // Font options belong to a context, so every new one, each layer's included, must pass through
  // here or its text would render differently. Hinting is off so that glyph shapes and advances
  // scale smoothly with the matrix instead of snapping to the pixel grid.
  static void prepare(cairo_t* cr) {
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
  }

 private:
  // Runs draw with the object's scroll rectangle, given in object space, as an added clip. Clips
  // intersect, so nested ones can only narrow the area, and the restore lifts this one before the
  // next sibling is drawn.
  template <class F>
  void withScroll(cairo_t* cr, const DisplayObject& o, const Matrix& m, F&& draw) {
    if (!o.scrollRect()) return draw();
    cairo_save(cr);
    cairo_matrix_t cm = toCairo(m);
    cairo_set_matrix(cr, &cm);
    const Rectangle& r = *o.scrollRect();
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
    cairo_new_path(cr);
    draw();
    cairo_restore(cr);
  }

  // An object's own picture is painted before its children, so they lie on top in list order.
  // Children go back through object() with m as their parent matrix and a as their starting alpha.
  void content(cairo_t* cr, const DisplayObject& o, const Matrix& m, double a) {
    auto& obj = const_cast<DisplayObject&>(o);
    if (auto* sh = dynamic_cast<const Shape*>(&o)) {
      graphics(cr, sh->graphics(), m, a);
    } else if (auto* bm = dynamic_cast<const Bitmap*>(&o)) {
      bitmap(cr, *bm, m, a);
    } else if (auto* tf = dynamic_cast<const TextField*>(&o)) {
      text(cr, *tf, m, a);
    }
    if (auto* sp = dynamic_cast<const Sprite*>(&o)) graphics(cr, sp->graphics(), m, a);
    if (auto* c = obj.asContainer())
      for (const auto& child : c->children()) object(cr, *child, m, a);
  }

  void path(cairo_t* cr, const std::vector<PathCommand>& cmds) {
    cairo_new_path(cr);
    // px and py follow the end of the last segment, because a quadratic's conversion needs its
    // start point. If drawing begins without a MoveTo, the path starts at the origin.
    double px = 0, py = 0;
    bool started = false;
    for (const auto& c : cmds) {
      switch (c.kind) {
        case PathCommand::MoveTo:
          cairo_move_to(cr, c.p.x, c.p.y);
          started = true;
          break;
        case PathCommand::LineTo:
          if (!started) cairo_move_to(cr, px, py), started = true;
          cairo_line_to(cr, c.p.x, c.p.y);
          break;
        case PathCommand::CurveTo: {
          if (!started) cairo_move_to(cr, px, py), started = true;
          // Quadratic to cubic: control points two thirds toward the
          // quadratic's one.
          double c1x = px + 2.0 / 3 * (c.c1.x - px), c1y = py + 2.0 / 3 * (c.c1.y - py);
          // Along one axis, start 0, control 3 and end 6 give cubic controls 2 and 4, which trace
          // the same curve.
          double c2x = c.p.x + 2.0 / 3 * (c.c1.x - c.p.x), c2y = c.p.y + 2.0 / 3 * (c.c1.y - c.p.y);
          cairo_curve_to(cr, c1x, c1y, c2x, c2y, c.p.x, c.p.y);
          break;
        }
        case PathCommand::CubicTo:
          if (!started) cairo_move_to(cr, px, py), started = true;
          cairo_curve_to(cr, c.c1.x, c.c1.y, c.c2.x, c.c2.y, c.p.x, c.p.y);
          break;
        case PathCommand::Close:
          cairo_close_path(cr);
          break;
      }
      if (c.kind != PathCommand::Close) {
        px = c.p.x;
        py = c.p.y;
      } else if (cairo_has_current_point(cr)) {
        // Closing returns the pen to the start of the subpath, so a curve that follows must be
        // converted from there and not from the last drawn point.
        cairo_get_current_point(cr, &px, &py);
      }
    }
  }

  // Each item's path is built once and shared by its fill and its stroke, so both must leave it in
  // place; it is cleared only after them. With the even-odd rule, a loop drawn inside another cuts
  // a hole whatever its direction.
  void graphics(cairo_t* cr, const Graphics& g, const Matrix& m, double a) {
    if (g.empty()) return;
    cairo_save(cr);
    cairo_matrix_t cm = toCairo(m);
    cairo_set_matrix(cr, &cm);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const auto& item : g.items()) {
      if (item.path.empty()) continue;
      path(cr, item.path);
      fill(cr, item.fill, m, a);
      if (item.line.enabled) stroke(cr, item.line, m, a);
      cairo_new_path(cr);
    }
    cairo_restore(cr);
  }

  // Paints a pattern inside the current path with an overall alpha, which a plain Cairo fill
  // cannot take. The path is not part of the state that save and restore cover, so it has to be
  // preserved explicitly for the stroke that follows.
  void paintPattern(cairo_t* cr, cairo_pattern_t* p, double a) {
    cairo_save(cr);
    cairo_clip_preserve(cr);
    cairo_set_source(cr, p);
    cairo_paint_with_alpha(cr, a);
    cairo_restore(cr);
  }

  void fill(cairo_t* cr, const FillStyle& f, const Matrix& m, double a) {
    switch (f.kind) {
      case FillKind::None:
        return;
      case FillKind::Solid:
        setRgb(cr, f.color, f.alpha * a);
        cairo_fill_preserve(cr);
        return;
      case FillKind::Gradient: {
        // The gradient is laid out in its own space, from -819.2 to 819.2 or out to radius 819.2,
        // and f.matrix places it on the object. A focalPointRatio of 0.5 moves the radial start
        // point to x = 409.6.
        cairo_pattern_t* p =
            f.gradientType == "radial"
                ? cairo_pattern_create_radial(f.focalPointRatio * 819.2, 0, 0, 0, 0, 819.2)
                : cairo_pattern_create_linear(-819.2, 0, 819.2, 0);
        // Ratios run from 0 to 255, so 51 becomes offset 0.2. ratios and alphas are indexed by
        // colour position and must be at least as long as colors. The inherited alpha goes into
        // each stop.
        for (std::size_t i = 0; i < f.colors.size(); ++i) {
          std::uint32_t c = f.colors[i];
          cairo_pattern_add_color_stop_rgba(p, f.ratios[i] / 255.0, ((c >> 16) & 255) / 255.0,
                                            ((c >> 8) & 255) / 255.0, (c & 255) / 255.0, f.alphas[i] * a);
        }
        cairo_pattern_set_extend(p, f.spreadMethod == "reflect"  ? CAIRO_EXTEND_REFLECT
                                    : f.spreadMethod == "repeat" ? CAIRO_EXTEND_REPEAT
                                                                 : CAIRO_EXTEND_PAD);
        // Cairo's pattern matrix maps from object space to pattern space, hence the inverse. If
        // f.matrix scales by 0.1, object x 81.92 maps to 819.2, the end of the gradient.
        Matrix inv = f.matrix.inverted();
        cairo_matrix_t pm = toCairo(inv);
        cairo_pattern_set_matrix(p, &pm);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
        return;
      }
      case FillKind::Bitmap: {
        if (!f.bitmap || f.bitmap->disposed()) return;
        cairo_surface_t* s = surfaceFor(*f.bitmap);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
        // Without repeat, the bitmap's edge pixels extend outward to cover the rest of the shape.
        cairo_pattern_set_extend(p, f.repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(p, f.smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        cairo_matrix_t pm = toCairo(f.matrix.inverted());
        cairo_pattern_set_matrix(p, &pm);
        paintPattern(cr, p, a);
        cairo_pattern_destroy(p);
        cairo_surface_destroy(s);
        return;
      }
      case FillKind::Shader:
        shaderFill(cr, f, m, a);
        return;
    }
  }

  // Runs the shader program once per device pixel over the fill's bounding box, then paints the
  // resulting patch through the path. Cutting the box to clip_ keeps the cost to pixels that can
  // land on this surface.
  void shaderFill(cairo_t* cr, const FillStyle& f, const Matrix& m, double a) {
    if (!f.shader || !f.shader->program()) return;
    double x1, y1, x2, y2;
    cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
    IRect box = intersect(outward(m.transformRect({x1, y1, x2 - x1, y2 - y1})), clip_);
    // Inside a layer the clip is the layer itself; the surface's own clip
    // applies as well.
    if (box.empty()) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.w, box.h);
    cairo_surface_flush(s);
    auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    // Converted from bytes to pixels, because px is indexed in 32-bit units.
    int stride = cairo_image_surface_get_stride(s) / 4;
    // Device pixel -> object space -> the shader's own space.
    Matrix toShader = m.inverted().then(f.matrix.inverted());
    const Shader& sh = *f.shader;
    for (int y = 0; y < box.h; ++y)
      for (int x = 0; x < box.w; ++x) {
        // The half pixel samples at the pixel's centre: column 0 of a box at x = 20 is evaluated
        // at 20.5.
        Point p = toShader.transformPoint({box.x + x + 0.5, box.y + y + 0.5});
        ShaderColor c = sh.program()(p.x, p.y, sh);
        // Clamps first, so out-of-range results cannot spill into a neighbouring channel, then
        // rounds: 0.5 gives 128.
        auto ch = [](double v) { return std::uint32_t(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
        std::uint32_t argb = (ch(c.a) << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
        px[y * stride + x] = BitmapData::premultiply(argb);
      }
    cairo_surface_mark_dirty(s);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    // Object space -> device -> the patch's pixels.
    cairo_matrix_t pm = toCairo(m.then(Matrix(1, 0, 0, 1, -box.x, -box.y)));
    cairo_pattern_set_matrix(p, &pm);
    // The matrix above maps one patch pixel to one device pixel, so nearest sampling returns the
    // computed values without blurring them.
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    paintPattern(cr, p, a);
    cairo_pattern_destroy(p);
    cairo_surface_destroy(s);
  }

  void stroke(cairo_t* cr, const LineStyle& l, const Matrix& m, double a) {
    double s = scaleOf(m);
    // A thickness of zero means a hairline of about one device pixel at any zoom: at scale 4 the
    // width is 0.25 object units. The fallback avoids dividing by zero for a collapsed matrix.
    double w = l.thickness > 0 ? l.thickness : (s > 0 ? 1.0 / s : 1.0);
    cairo_set_line_width(cr, w);
    // Cap and joint names that match neither test, empty ones included, are drawn round.
    cairo_set_line_cap(cr, l.caps == "none" ? CAIRO_LINE_CAP_BUTT
                           : l.caps == "square" ? CAIRO_LINE_CAP_SQUARE
                                                : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, l.joints == "bevel" ? CAIRO_LINE_JOIN_BEVEL
                            : l.joints == "miter" ? CAIRO_LINE_JOIN_MITER
                                                  : CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(cr, l.miterLimit);
    setRgb(cr, l.color, l.alpha * a);
    cairo_stroke_preserve(cr);
  }

  void bitmap(cairo_t* cr, const Bitmap& b, const Matrix& m, double a) {
    const auto& bd = b.bitmapData();
    if (!bd || bd->disposed()) return;
    cairo_save(cr);
    cairo_matrix_t cm = toCairo(m);
    cairo_set_matrix(cr, &cm);
    cairo_surface_t* s = surfaceFor(*bd);
    cairo_set_source_surface(cr, s, 0, 0);
    // The filter belongs to the pattern that cairo_set_source_surface has just created, so it must
    // be set after that call.
    cairo_pattern_set_filter(cairo_get_source(cr), b.smoothing() ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, bd->width(), bd->height());
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, a);
    cairo_restore(cr);
    cairo_surface_destroy(s);
  }

  // Paints the background, border, selection, glyphs and caret in that order, from the first
  // scrolled line down. Positions come from the field's layout in object units; only the vertical
  // scroll offset is added here.
  void text(cairo_t* cr, const TextField& tf, const Matrix& m, double a) {
    double w = tf.boxWidth(), h = tf.boxHeight();
    cairo_save(cr);
    cairo_matrix_t cm = toCairo(m);
    cairo_set_matrix(cr, &cm);
    if (tf.background()) {
      cairo_rectangle(cr, 0, 0, w, h);
      setRgb(cr, tf.backgroundColor(), a);
      cairo_fill(cr);
    }
    if (tf.border()) {
      double px = scaleOf(m) > 0 ? 1.0 / scaleOf(m) : 1.0;
      // Insetting by half the line width keeps the border inside the box. At scale 2, a 100 wide
      // box gets a 0.5 line centred on 0.25 and 99.75, covering exactly 0 to 0.5 and 99.5 to 100.
      cairo_rectangle(cr, px / 2, px / 2, w - px, h - px);
      cairo_set_line_width(cr, px);
      setRgb(cr, tf.borderColor(), a);
      cairo_stroke(cr);
    }
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    const auto& lay = tf.layout();
    // Returning here also protects the next step, where size() - 1 would wrap around for an empty
    // layout.
    if (lay.lines.empty()) {
      cairo_restore(cr);
      return;
    }
    // scrollV() counts from 1, so 3 means index 2; a value past the end falls back to the last
    // line.
    std::size_t first = std::min<std::size_t>(tf.scrollV() - 1, lay.lines.size() - 1);
    // Shifts all lines so the first visible one has its top at the gutter: if it was laid out at y
    // = 40, dy is GUTTER - 40.
    double dy = -(lay.lines[first].y - TextLayout::GUTTER);
    bool focused = tf.focused();
    int sb = tf.selectionBeginIndex(), se = tf.selectionEndIndex();
    double onePx = scaleOf(m) > 0 ? 1.0 / scaleOf(m) : 1.0;
    std::vector<cairo_glyph_t> glyphs;
    for (std::size_t li = first; li < lay.lines.size(); ++li) {
      const TextLine& line = lay.lines[li];
      double top = line.y + dy;
      if (top > h) break;
      if (focused && sb != se) {
        // Clamping cuts the selection to this line. Selection 3 to 12 on a line holding 10 to 20
        // gives 10 to 12, drawn from charX[0] to charX[2]. A line outside the selection gets b
        // equal to e and no box.
        std::size_t b = std::clamp<std::size_t>(sb, line.begin, line.end);
        std::size_t e = std::clamp<std::size_t>(se, line.begin, line.end);
        if (e > b) {
          // charX is indexed from the line's start and needs one entry beyond its last character,
          // since e may equal line.end.
          double x0 = line.charX[b - line.begin], x1 = line.charX[e - line.begin];
          cairo_rectangle(cr, x0, top, x1 - x0, line.height());
          cairo_set_source_rgba(cr, 0.2, 0.6, 1.0, 0.45 * a);
          cairo_fill(cr);
        }
      }
      for (const auto& run : line.runs) {
        if (run.glyphs.empty() && !run.underline) continue;
        cairo_set_font_face(cr, static_cast<cairo_font_face_t*>(run.face->cairoFace()));
        cairo_set_font_size(cr, run.size);
        setRgb(cr, run.color, a);
        glyphs.clear();
        for (const auto& g : run.glyphs) glyphs.push_back({g.glyph, g.x, line.baseline() + dy});
        if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
        if (run.underline && !run.glyphs.empty()) {
          // The underline runs from the left edge of the first glyph's character to the right edge
          // of the last one's, hence the + 1. Its thickness is a sixteenth of the font size but at
          // least one device pixel: size 32 gives 2 units, size 8 at scale 1 gives 1.
          double x0 = line.charX[run.glyphs.front().charIndex - line.begin];
          double x1 = line.charX[run.glyphs.back().charIndex - line.begin + 1];
          double t = std::max(onePx, run.size / 16);
          cairo_rectangle(cr, x0, line.baseline() + dy + run.size * 0.1, x1 - x0, t);
          cairo_fill(cr);
        }
      }
      std::size_t caret = std::size_t(se);
      // An index equal to line.end can belong to two lines. If the next line begins at that index,
      // as after a wrap at 5, the caret goes there; if it begins later, at 6, or there is no next
      // line, the caret stays at this line's end.
      bool caretHere = caret >= line.begin && (caret < line.end || (caret == line.end && (li + 1 == lay.lines.size() ||
                                                                                          lay.lines[li + 1].begin > caret)));
      if (focused && tf.type() == "input" && sb == se && caretHere) {
        double cx = line.charX[caret - line.begin];
        cairo_rectangle(cr, cx, top, onePx, line.height());
        setRgb(cr, tf.textColor(), a);
        cairo_fill(cr);
      }
    }
    cairo_restore(cr);
  }

  IRect clip_;
};

}  // namespace

void Renderer::render(Stage& stage, Frame& frame) {
  // Any resizing must happen before the surface is created, because the surface points into the
  // frame's buffer and a resize could move it.
  if (frame.width() != stage.stageWidth() || frame.height() != stage.stageHeight())
    frame.resize(stage.stageWidth(), stage.stageHeight());
  if (frame.width() == 0 || frame.height() == 0) return;
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(frame.data()),
                                                           CAIRO_FORMAT_ARGB32, frame.width(), frame.height(),
                                                           frame.strideBytes());
  cairo_t* cr = cairo_create(s);
  Painter::prepare(cr);
  setRgb(cr, stage.color(), 1);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  // Drawing without a layer uses whatever operator the context holds, so leaving SOURCE set would
  // stop objects from blending with what lies below.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  Painter p({0, 0, frame.width(), frame.height()});
  // The stage itself does not go through object(); only its matrix reaches the children, which
  // start at full alpha.
  for (const auto& child : stage.children()) p.object(cr, *child, stage.transformMatrix(), 1.0);
  cairo_destroy(cr);
  // The flush completes pending drawing into the frame's memory before the surface that refers to
  // it goes away.
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
}

// Keeps the frame's size as the caller set it. The object's own visibility, alpha, filters and
// blend mode still apply, so an invisible object with clear set leaves a fully transparent frame.
void Renderer::renderObject(const DisplayObject& object, const Matrix& toFrame, Frame& frame, bool clear) {
  if (frame.width() == 0 || frame.height() == 0) return;
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(frame.data()),
                                                           CAIRO_FORMAT_ARGB32, frame.width(), frame.height(),
                                                           frame.strideBytes());
  cairo_t* cr = cairo_create(s);
  Painter::prepare(cr);
  if (clear) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    // If CLEAR stayed active, the shapes drawn next would erase pixels instead of painting them.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  Painter p({0, 0, frame.width(), frame.height()});
  p.object(cr, object, toFrame, 1.0);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  cairo_surface_destroy(s);
}

}  // namespace vorn::platform
