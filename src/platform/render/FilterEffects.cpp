/*
 * Applies bitmap filters in place to a layer of premultiplied 32-bit pixels, alpha in the top byte
 * and then red, green and blue. Callers ask padding() how much margin a filter needs around the
 * object, then hand the padded layer to apply(), which picks the routine by the filter's dynamic
 * type. Shadows, glows and bevels blur a plane of the layer's alpha, turn it into an opacity per
 * pixel and blend a flat colour with it; plain blur and the colour matrix work on all four
 * channels. Blur sizes and distances are multiplied by scale to get pixels, and padding() and the
 * drawing code share radiusOf() and passesOf() so that their extents agree.
 */
#include "platform/render/FilterEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/display/BevelFilter.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/GlowFilter.h"

namespace vorn::platform {

namespace {

constexpr double kPi = 3.14159265358979323846;

int radiusOf(double blur, double scale) {
  double px = blur * scale;
  // Written as a negation so that NaN gives 0 as well. A blur of 4 at scale 1 gives radius 2, a
  // box 5 pixels wide; at 1 pixel or less there is no blur.
  if (!(px > 1)) return 0;
  return std::max(1, int(std::lround(px / 2)));
}

int passesOf(int quality) { return std::clamp(quality, 1, 3); }

// Box blur of one channel plane, in place; edges read as 0 (transparent
// beyond the object; the layer is padded so that inner effects see the
// outside too).
void boxBlur(std::vector<float>& a, int w, int h, int rx, int ry, int passes) {
  // Results go to a scratch line because the running sum still has to subtract original values
  // that the output would have overwritten.
  std::vector<float> line(std::max(w, h));
  for (int pass = 0; pass < passes; ++pass) {
    if (rx > 0) {
      // The divisor is the full box width even where the box hangs over the border, which is what
      // makes the outside count as 0. With rx 1 the row 0 0 3 0 0 becomes 0 1 1 1 0.
      float norm = 1.0f / float(2 * rx + 1);
      for (int y = 0; y < h; ++y) {
        float* row = &a[std::size_t(y) * w];
        double sum = 0;
        for (int x = -rx; x <= rx; ++x)
          if (x >= 0 && x < w) sum += row[x];
        for (int x = 0; x < w; ++x) {
          line[x] = float(sum) * norm;
          // Slides the window by one: the value entering on the right is added and the one leaving
          // on the left dropped, so the cost per pixel does not grow with the radius.
          int add = x + rx + 1, sub = x - rx;
          if (add < w) sum += row[add];
          if (sub >= 0) sum -= row[sub];
        }
        std::copy(line.begin(), line.begin() + w, row);
      }
    }
    if (ry > 0) {
      float norm = 1.0f / float(2 * ry + 1);
      for (int x = 0; x < w; ++x) {
        double sum = 0;
        for (int y = -ry; y <= ry; ++y)
          if (y >= 0 && y < h) sum += a[std::size_t(y) * w + x];
        for (int y = 0; y < h; ++y) {
          line[y] = float(sum) * norm;
          int add = y + ry + 1, sub = y - ry;
          if (add < h) sum += a[std::size_t(add) * w + x];
          if (sub >= 0) sum -= a[std::size_t(sub) * w + x];
        }
        for (int y = 0; y < h; ++y) a[std::size_t(y) * w + x] = line[y];
      }
    }
  }
}

std::vector<float> alphaPlane(const std::uint32_t* px, int w, int h, bool inverted) {
  std::vector<float> a(std::size_t(w) * h);
  for (std::size_t i = 0; i < a.size(); ++i) {
    float v = float(px[i] >> 24) / 255.0f;
    // Inverted, the plane is the opacity of what surrounds the object, which an inner shadow lets
    // fall inward over its edges.
    a[i] = inverted ? 1.0f - v : v;
  }
  return a;
}

// Sample of a plane at (x - dx, y - dy), bilinear; outside reads as edge
// (the inverted plane is 1 outside, the plain one 0).
float sampleShifted(const std::vector<float>& a, int w, int h, double x, double y, float outside) {
  // The caller passes coordinates that are already shifted. At x 2.25 the result is 0.75 of column
  // 2 plus 0.25 of column 3.
  double fx = x, fy = y;
  // floor, not a plain cast, which would round toward zero: -0.5 must give cell -1 with weight
  // 0.5, so that the value fades into the outside.
  int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  float tx = float(fx - x0), ty = float(fy - y0);
  auto at = [&](int xx, int yy) {
    if (xx < 0 || yy < 0 || xx >= w || yy >= h) return outside;
    return a[std::size_t(yy) * w + xx];
  };
  float top = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
  float bot = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
  return top * (1 - ty) + bot * ty;
}

struct Rgb {
  float r, g, b;
};
Rgb rgbOf(std::uint32_t c) { return {float((c >> 16) & 255), float((c >> 8) & 255), float(c & 255)}; }

std::uint32_t pack(float a, float r, float g, float b) {
  // Clamping comes before the added 0.5, so 255 becomes 255.5 and truncates back to 255 instead of
  // spilling into the next channel.
  auto c = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
  std::uint32_t A = c(a);
  // A premultiplied channel may not exceed its alpha; rounding or separate blurring can push it
  // over, so it is capped: alpha 100 with red 120 stores red 100.
  std::uint32_t R = std::min(A, c(r)), G = std::min(A, c(g)), B = std::min(A, c(b));
  return (A << 24) | (R << 16) | (G << 8) | B;
}

struct Px {
  float a, r, g, b;  // premultiplied, 0..255
};
Px unpack(std::uint32_t p) {
  return {float(p >> 24), float((p >> 16) & 255), float((p >> 8) & 255), float(p & 255)};
}

// Layer of colour c with opacity k (0..1) per pixel composed with the source:
// atop (on it, within it) or under (beneath it); knockout keeps only the
// layer's visible part.
enum class Place { Atop, Under };
// k holds one opacity per pixel and is clamped here, so callers may pass values above 1. Each
// pixel is read once before it is overwritten, which makes working in place possible.
void compose(std::uint32_t* px, std::size_t n, const std::vector<float>& k, Rgb c, Place place, bool knockout) {
  for (std::size_t i = 0; i < n; ++i) {
    Px s = unpack(px[i]);
    float sa = s.a / 255.0f;
    float kk = std::clamp(k[i], 0.0f, 1.0f);
    if (place == Place::Atop) {
      float la = kk * sa;  // the layer's opacity where the source is
      if (knockout) {
        px[i] = pack(la * 255, c.r * la, c.g * la, c.b * la);
      } else {
        // The source's alpha is kept, so the layer never spreads beyond the object. Half-opaque
        // red over opaque blue gives red 128, blue 128, alpha 255.
        px[i] = pack(s.a, c.r * la + s.r * (1 - kk), c.g * la + s.g * (1 - kk), c.b * la + s.b * (1 - kk));
      }
    } else {
      // The layer shows only through what the source leaves open: under a source alpha of 128, a
      // full layer adds 127 and the pixel becomes opaque.
      float la = kk * (1 - sa);
      if (knockout) {
        px[i] = pack(la * 255, c.r * la, c.g * la, c.b * la);
      } else {
        px[i] = pack(s.a + la * 255, s.r + c.r * la, s.g + c.g * la, s.b + c.b * la);
      }
    }
  }
}

// Draws drop shadows, inner shadows and, with distance 0, glows. The blurred alpha plane is
// shifted, scaled by strength and alpha into k, and then composed with the untouched source
// pixels.
void shadow(std::uint32_t* px, int w, int h, double scale, double distance, double angleDeg, std::uint32_t color,
            double alpha, double blurX, double blurY, double strength, int quality, bool inner, bool knockout,
            bool hideObject) {
  std::size_t n = std::size_t(w) * h;
  auto plane = alphaPlane(px, w, h, inner);
  boxBlur(plane, w, h, radiusOf(blurX, scale), radiusOf(blurY, scale), passesOf(quality));
  double a = angleDeg * kPi / 180.0;
  double dx = std::cos(a) * distance * scale, dy = std::sin(a) * distance * scale;
  std::vector<float> k(n);
  // Without a shift the plane is read directly, which gives the same values as interpolating at
  // whole coordinates and costs less.
  bool shifted = std::abs(dx) > 1e-6 || std::abs(dy) > 1e-6;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Subtracting the offset moves the shadow forward: with dx 8, pixel 10 reads column 2. Past
      // the layer the inverted plane counts as 1, since there is no object there.
      float v = shifted ? sampleShifted(plane, w, h, x - dx, y - dy, inner ? 1.0f : 0.0f)
                        : plane[std::size_t(y) * w + x];
      // Strength is capped before alpha applies, so alpha remains the upper bound: 0.6 at strength
      // 2 and alpha 0.5 gives 0.5, not 0.6.
      k[std::size_t(y) * w + x] = float(std::min(1.0, v * strength) * alpha);
    }
  Rgb c = rgbOf(color);
  // The object is replaced by its whole shadow, including the part it would have covered; knockout
  // plays no role here. For an inner shadow hideObject has no effect.
  if (hideObject && !inner) {
    for (std::size_t i = 0; i < n; ++i) {
      float la = std::clamp(k[i], 0.0f, 1.0f);
      px[i] = pack(la * 255, c.r * la, c.g * la, c.b * la);
    }
    return;
  }
  compose(px, n, k, c, inner ? Place::Atop : Place::Under, knockout);
}

// The matrix is four rows of five, giving red, green, blue and alpha; the fifth entry of a row is
// an offset on the 0 to 255 scale.
void colorMatrix(std::uint32_t* px, std::size_t n, const std::array<double, 20>& m) {
  for (std::size_t i = 0; i < n; ++i) {
    Px p = unpack(px[i]);
    float a = p.a, r = 0, g = 0, b = 0;
    // The matrix expects straight colours, so alpha is divided out: red 64 at alpha 128 becomes
    // 127.5. Fully transparent pixels skip the division by zero and enter as black, yet an alpha
    // offset can still make them visible.
    if (a > 0) {
      r = p.r * 255 / a;
      g = p.g * 255 / a;
      b = p.b * 255 / a;
    }
    double nr = m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4];
    double ng = m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9];
    double nb = m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14];
    double na = m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19];
    na = std::clamp(na, 0.0, 255.0);
    // Colours are premultiplied again with the new alpha, not the old one.
    double f = na / 255.0;
    px[i] = pack(float(na), float(std::clamp(nr, 0.0, 255.0) * f), float(std::clamp(ng, 0.0, 255.0) * f),
                 float(std::clamp(nb, 0.0, 255.0) * f));
  }
}

// Blurs the premultiplied channels, so transparent pixels weigh nothing and lend no dark or stray
// colour to the edges.
void blurAll(std::uint32_t* px, int w, int h, int rx, int ry, int passes) {
  std::size_t n = std::size_t(w) * h;
  std::vector<float> ch[4];
  for (int c = 0; c < 4; ++c) {
    ch[c].resize(n);
    for (std::size_t i = 0; i < n; ++i) ch[c][i] = float((px[i] >> (24 - 8 * c)) & 255);
    boxBlur(ch[c], w, h, rx, ry, passes);
  }
  for (std::size_t i = 0; i < n; ++i) px[i] = pack(ch[0][i], ch[1][i], ch[2][i], ch[3][i]);
}

void bevel(std::uint32_t* px, int w, int h, double scale, const BevelFilter& f) {
  std::size_t n = std::size_t(w) * h;
  auto plane = alphaPlane(px, w, h, false);
  boxBlur(plane, w, h, radiusOf(f.blurX, scale), radiusOf(f.blurY, scale), passesOf(f.quality));
  double a = f.angle * kPi / 180.0;
  // Half the distance each way, so the two samples taken for a pixel lie the full distance apart.
  double dx = std::cos(a) * f.distance * scale / 2, dy = std::sin(a) * f.distance * scale / 2;
  std::vector<float> hi(n), sh(n);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Toward the light the opacity falls off: that edge is highlighted.
      float ahead = sampleShifted(plane, w, h, x + dx, y + dy, 0);
      float behind = sampleShifted(plane, w, h, x - dx, y - dy, 0);
      // The sign picks the side: ahead 0.8 and behind 0.2 at strength 1 give highlight 0.6 and
      // shadow 0 before their alphas. The clamps below leave at most one of the two above zero.
      float d = float((ahead - behind) * f.strength);
      std::size_t i = std::size_t(y) * w + x;
      hi[i] = float(std::clamp(double(d), 0.0, 1.0) * f.highlightAlpha);
      sh[i] = float(std::clamp(double(-d), 0.0, 1.0) * f.shadowAlpha);
    }
  // "full" sets both flags; a type other than "outer" or "full" is drawn as inner.
  bool inner = f.type != "outer", outer = f.type == "outer" || f.type == "full";
  Rgb hc = rgbOf(f.highlightColor), sc = rgbOf(f.shadowColor);
  if (f.knockout) {
    // Only the bevel remains: inside the object for the inner part, around
    // it for the outer part.
    for (std::size_t i = 0; i < n; ++i) {
      float sa = float(px[i] >> 24) / 255.0f;
      // For a full bevel the two parts add up to 1, so nothing is masked away.
      float mask = (inner ? sa : 0.0f) + (outer ? 1.0f - sa : 0.0f);
      float ha = hi[i] * mask, sha = sh[i] * mask;
      float la = ha + sha * (1 - ha);
      px[i] = pack(la * 255, hc.r * ha + sc.r * sha * (1 - ha), hc.g * ha + sc.g * sha * (1 - ha),
                   hc.b * ha + sc.b * sha * (1 - ha));
    }
    return;
  }
  // The inner part must come first: it leaves alpha unchanged, so the outer part still sees the
  // object's own coverage. The other way round, the inner colours would also land on the outer
  // bevel.
  if (inner) {
    compose(px, n, hi, hc, Place::Atop, false);
    compose(px, n, sh, sc, Place::Atop, false);
  }
  if (outer) {
    compose(px, n, hi, hc, Place::Under, false);
    compose(px, n, sh, sc, Place::Under, false);
  }
}

}  // namespace

int FilterEffects::padding(const BitmapFilter& filter, double scale) {
  auto blurPad = [&](double bx, double by, int q) {
    // Each pass spreads the blur by one radius. A drop shadow with blur 4, quality 2 and distance
    // 4 at scale 1 needs 2 * 2 + 4 + 1 = 9 pixels.
    return std::max(radiusOf(bx, scale), radiusOf(by, scale)) * passesOf(q);
  };
  if (auto* f = dynamic_cast<const DropShadowFilter*>(&filter))
    return blurPad(f->blurX, f->blurY, f->quality) + int(std::ceil(f->distance * scale)) + 1;
  if (auto* f = dynamic_cast<const GlowFilter*>(&filter))
    return blurPad(f->blurX, f->blurY, f->quality) + 1;
  if (auto* f = dynamic_cast<const BevelFilter*>(&filter))
    return blurPad(f->blurX, f->blurY, f->quality) + int(std::ceil(f->distance * scale)) + 1;
  if (auto* f = dynamic_cast<const BlurFilter*>(&filter)) return blurPad(f->blurX, f->blurY, f->quality) + 1;
  // A colour matrix reads no neighbours and needs no margin; filter types not listed here get 0
  // too.
  return 0;
}

// px must hold w * h pixels with no gap between rows. A filter that matches none of the types
// leaves them unchanged.
void FilterEffects::apply(const BitmapFilter& filter, std::uint32_t* px, int w, int h, double scale) {
  if (w <= 0 || h <= 0) return;
  std::size_t n = std::size_t(w) * h;
  if (auto* f = dynamic_cast<const ColorMatrixFilter*>(&filter)) return colorMatrix(px, n, f->matrix);
  if (auto* f = dynamic_cast<const DropShadowFilter*>(&filter))
    return shadow(px, w, h, scale, f->distance, f->angle, f->color & 0xFFFFFF, f->alpha, f->blurX, f->blurY,
                  f->strength, f->quality, f->inner, f->knockout, f->hideObject);
  if (auto* f = dynamic_cast<const GlowFilter*>(&filter))
    return shadow(px, w, h, scale, 0, 0, f->color & 0xFFFFFF, f->alpha, f->blurX, f->blurY, f->strength,
                  f->quality, f->inner, f->knockout, false);
  if (auto* f = dynamic_cast<const BevelFilter*>(&filter)) return bevel(px, w, h, scale, *f);
  if (auto* f = dynamic_cast<const BlurFilter*>(&filter))
    return blurAll(px, w, h, radiusOf(f->blurX, scale), radiusOf(f->blurY, scale), passesOf(f->quality));
}

}  // namespace vorn::platform
