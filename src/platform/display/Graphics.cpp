/*
 * Records drawing calls as a list of items, each a path with the fill and line style in force when
 * it began, and answers bounds and hit tests from that list. Style calls only store the style and
 * clear open_; the next path command then opens a new item, so earlier drawing keeps its look.
 * Path commands go through add(), which tracks the pen and bumps the revision. Curves are stored
 * as curves and become line segments in flatten() whenever a query needs them.
 */
#include "platform/display/Graphics.h"

#include <algorithm>

#include "platform/display/DisplayObject.h"

namespace vorn::platform {

namespace {
// Quarter-ellipse arcs as cubic curves (the usual 4/3 (sqrt 2 - 1) factor).
constexpr double kArc = 0.5522847498307936;

// Turns a path into polylines, one per subpath, with 16 straight steps per curve. A path without a
// leading MoveTo starts at the origin; startItem() records a MoveTo when the real pen is
// elsewhere, so both agree.
std::vector<std::vector<Point>> flatten(const std::vector<PathCommand>& path) {
  std::vector<std::vector<Point>> polys;
  Point pen;
  for (const auto& c : path) {
    switch (c.kind) {
      case PathCommand::MoveTo:
        polys.push_back({c.p});
        break;
      case PathCommand::LineTo:
        if (polys.empty()) polys.push_back({pen});
        polys.back().push_back(c.p);
        break;
      case PathCommand::CurveTo:
      case PathCommand::CubicTo: {
        if (polys.empty()) polys.push_back({pen});
        for (int i = 1; i <= 16; ++i) {
          // At i = 16, u is 0 and the curve ends exactly on its anchor. For a quadratic through x
          // values 0, 10 and 20, i = 8 gives 0.5 * 10 + 0.25 * 20 = 10.
          double t = i / 16.0, u = 1 - t;
          Point q;
          if (c.kind == PathCommand::CurveTo) {
            q = {u * u * pen.x + 2 * u * t * c.c1.x + t * t * c.p.x, u * u * pen.y + 2 * u * t * c.c1.y + t * t * c.p.y};
          } else {
            q = {u * u * u * pen.x + 3 * u * u * t * c.c1.x + 3 * u * t * t * c.c2.x + t * t * t * c.p.x,
                 u * u * u * pen.y + 3 * u * u * t * c.c1.y + 3 * u * t * t * c.c2.y + t * t * t * c.p.y};
          }
          polys.back().push_back(q);
        }
        break;
      }
      case PathCommand::Close:
        // Repeating the first point makes the closing edge an ordinary segment, which the outline
        // test needs.
        if (!polys.empty() && !polys.back().empty()) polys.back().push_back(polys.back().front());
        break;
    }
    // Mirrors the pen rule in add(): after Close, drawing goes on from the subpath's start.
    if (c.kind != PathCommand::Close)
      pen = c.p;
    else if (!polys.empty() && !polys.back().empty())
      pen = polys.back().front();
  }
  return polys;
}

double segmentDistance(const Point& p, const Point& a, const Point& b) {
  double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
  // Clamping t keeps the nearest point on the segment: for a (0,0), b (10,0) and p (13,4), t is
  // cut from 1.3 to 1 and the distance is 5. A zero-length segment measures to a.
  double t = len > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len, 0.0, 1.0) : 0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}
}  // namespace

void Graphics::changed() {
  DisplayObject::touchRevision();
  (void)owner_;
}

void Graphics::startItem() {
  items_.push_back({fill_, line_, {}});
  open_ = true;
  // Makes the item self-contained when the style changes in mid-path: the new item continues from
  // where the last one stopped.
  if (pen_.x != 0 || pen_.y != 0) items_.back().path.push_back({PathCommand::MoveTo, pen_, {}, {}});
}

GraphicsItem& Graphics::current() {
  // Opening an item this late lets beginFill() followed by lineStyle() produce one item carrying
  // both styles.
  if (!open_) startItem();
  return items_.back();
}

void Graphics::add(PathCommand c) {
  current().path.push_back(c);
  if (c.kind == PathCommand::MoveTo) subpathStart_ = c.p;
  // Close carries no usable point of its own, so the pen returns to the last MoveTo.
  pen_ = c.kind == PathCommand::Close ? subpathStart_ : c.p;
  changed();
}

void Graphics::beginFill(std::uint32_t color, double alpha) {
  FillStyle f;
  f.kind = FillKind::Solid;
  f.color = color & 0xFFFFFF;
  f.alpha = std::clamp(alpha, 0.0, 1.0);
  fill_ = f;
  // No changed() here: the picture stays the same until a path command uses the new style.
  open_ = false;
}

void Graphics::beginGradientFill(const std::string& type, std::vector<std::uint32_t> colors,
                                 std::vector<double> alphas, std::vector<double> ratios, std::optional<Matrix> matrix,
                                 const std::string& spreadMethod, const std::string&, double focalPointRatio) {
  FillStyle f;
  // The runtime draws nothing for lists of different lengths; the shortest
  // list decides here, which draws what is unambiguous.
  std::size_t n = std::min({colors.size(), alphas.size(), ratios.size()});
  colors.resize(n);
  alphas.resize(n);
  ratios.resize(n);
  // Without a single complete colour stop there is no fill, though an outline can still be drawn.
  f.kind = n ? FillKind::Gradient : FillKind::None;
  f.gradientType = type == "radial" ? "radial" : "linear";
  for (auto& c : colors) c &= 0xFFFFFF;
  for (auto& a : alphas) a = std::clamp(a, 0.0, 1.0);
  for (auto& r : ratios) r = std::clamp(r, 0.0, 255.0);
  f.colors = std::move(colors);
  f.alphas = std::move(alphas);
  f.ratios = std::move(ratios);
  f.matrix = matrix.value_or(Matrix());
  f.spreadMethod = spreadMethod;
  f.focalPointRatio = std::clamp(focalPointRatio, -1.0, 1.0);
  fill_ = f;
  open_ = false;
}

void Graphics::beginBitmapFill(std::shared_ptr<BitmapData> bitmap, std::optional<Matrix> matrix, bool repeat,
                               bool smooth) {
  FillStyle f;
  // The pointer must be tested before the move below empties it.
  f.kind = bitmap ? FillKind::Bitmap : FillKind::None;
  f.bitmap = std::move(bitmap);
  f.matrix = matrix.value_or(Matrix());
  f.repeat = repeat;
  f.smooth = smooth;
  fill_ = f;
  open_ = false;
}

void Graphics::beginShaderFill(std::shared_ptr<Shader> shader, std::optional<Matrix> matrix) {
  FillStyle f;
  f.kind = shader ? FillKind::Shader : FillKind::None;
  f.shader = std::move(shader);
  f.matrix = matrix.value_or(Matrix());
  fill_ = f;
  open_ = false;
}

void Graphics::endFill() {
  // Only the fill ends; the line style stays in force for later paths.
  fill_ = FillStyle();
  open_ = false;
}

void Graphics::lineStyle(double thickness, std::uint32_t color, double alpha, bool, const std::string&,
                         const std::string& caps, const std::string& joints, double miterLimit) {
  LineStyle l;
  // NaN means no line at all, while 0 is still a line, which bounds() and hitTest() treat as 1
  // wide.
  l.enabled = !std::isnan(thickness);
  l.thickness = l.enabled ? std::clamp(thickness, 0.0, 255.0) : 0;
  l.color = color & 0xFFFFFF;
  l.alpha = std::clamp(alpha, 0.0, 1.0);
  l.caps = caps;
  l.joints = joints;
  l.miterLimit = miterLimit;
  line_ = l;
  open_ = false;
}

void Graphics::moveTo(double x, double y) { add({PathCommand::MoveTo, {x, y}, {}, {}}); }
void Graphics::lineTo(double x, double y) { add({PathCommand::LineTo, {x, y}, {}, {}}); }
void Graphics::curveTo(double cx, double cy, double ax, double ay) {
  add({PathCommand::CurveTo, {ax, ay}, {cx, cy}, {}});
}
void Graphics::cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double ax, double ay) {
  add({PathCommand::CubicTo, {ax, ay}, {c1x, c1y}, {c2x, c2y}});
}

void Graphics::drawRect(double x, double y, double w, double h) {
  moveTo(x, y);
  lineTo(x + w, y);
  lineTo(x + w, y + h);
  lineTo(x, y + h);
  // Supplies the fourth side and brings the pen back to (x, y).
  add({PathCommand::Close, {}, {}, {}});
}

void Graphics::drawRoundRect(double x, double y, double w, double h, double ew, double eh) {
  if (std::isnan(eh)) eh = ew;
  // The arguments are full corner diameters, hence the halving, and each radius is capped at half
  // its side: a 100 by 20 rectangle with 40 for both gets rx 20 and ry 10.
  double rx = std::clamp(ew / 2, 0.0, std::abs(w) / 2), ry = std::clamp(eh / 2, 0.0, std::abs(h) / 2);
  if (rx <= 0 || ry <= 0) return drawRect(x, y, w, h);
  double kx = rx * kArc, ky = ry * kArc, r = x + w, b = y + h;
  moveTo(x + rx, y);
  lineTo(r - rx, y);
  cubicCurveTo(r - rx + kx, y, r, y + ry - ky, r, y + ry);
  lineTo(r, b - ry);
  cubicCurveTo(r, b - ry + ky, r - rx + kx, b, r - rx, b);
  lineTo(x + rx, b);
  cubicCurveTo(x + rx - kx, b, x, b - ry + ky, x, b - ry);
  lineTo(x, y + ry);
  cubicCurveTo(x, y + ry - ky, x + rx - kx, y, x + rx, y);
  add({PathCommand::Close, {}, {}, {}});
}

void Graphics::drawCircle(double x, double y, double radius) {
  drawEllipse(x - radius, y - radius, radius * 2, radius * 2);
}

void Graphics::drawEllipse(double x, double y, double w, double h) {
  // Four quarter arcs start and end at the rightmost point. Each handle lies kx or ky from its arc
  // end: a radius of 10 gives about 5.52.
  double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry, kx = rx * kArc, ky = ry * kArc;
  moveTo(cx + rx, cy);
  cubicCurveTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  cubicCurveTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  cubicCurveTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
  cubicCurveTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
  add({PathCommand::Close, {}, {}, {}});
}

void Graphics::clear() {
  items_.clear();
  // Styles go along with the items, so drawing after clear() shows nothing until a fill or line is
  // set again.
  fill_ = FillStyle();
  line_ = LineStyle();
  pen_ = subpathStart_ = {};
  open_ = false;
  changed();
}

Rectangle Graphics::bounds() const {
  Rectangle r;
  bool any = false;
  double l = 0, t = 0, rr = 0, bb = 0;
  for (const auto& item : items_) {
    // A line reaches half its thickness to either side, so 10 thick adds 5; the minimum of 1
    // matches hitTest().
    double pad = item.line.enabled ? std::max(item.line.thickness, 1.0) / 2 : 0;
    bool drawn = item.fill.kind != FillKind::None || item.line.enabled;
    if (!drawn) continue;
    auto take = [&](const Point& p) {
      // The first point sets the box outright; starting from zeros would always include the
      // origin.
      if (!any) {
        l = p.x - pad, t = p.y - pad, rr = p.x + pad, bb = p.y + pad;
        any = true;
        return;
      }
      l = std::min(l, p.x - pad);
      t = std::min(t, p.y - pad);
      rr = std::max(rr, p.x + pad);
      bb = std::max(bb, p.y + pad);
    };
    // A lone moveTo leaves a one-point subpath, which must not stretch the box. Curves count by
    // points on them, not by their control points.
    for (const auto& poly : flatten(item.path))
      if (poly.size() > 1)
        for (const auto& p : poly) take(p);
  }
  if (any) r = {l, t, rr - l, bb - t};
  return r;
}

bool Graphics::hitTest(const Point& p, bool shapeFlag) const {
  if (!shapeFlag) return bounds().containsPoint(p);
  for (const auto& item : items_) {
    auto polys = flatten(item.path);
    if (item.fill.kind != FillKind::None) {
      // One flag for all subpaths of the item gives the even-odd rule: a subpath inside another
      // cuts a hole.
      bool inside = false;
      for (const auto& poly : polys) {
        if (poly.size() < 3) continue;
        // j trails i and starts at the last point, so an unclosed subpath is tested as if closed.
        // A repeated closing point only adds a zero-length edge, which never crosses.
        for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
          const Point &a = poly[i], &b = poly[j];
          // Counts edges to the right of p. The strict comparison counts a vertex shared by two
          // edges once and rules out a zero divisor. In a square from 0 to 10, point (5,5) crosses
          // only the edge at x = 10, so it is inside.
          if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        }
      }
      if (inside) return true;
    }
    if (item.line.enabled) {
      // Caps and joints are not consulted: every segment counts out to this distance, rounded at
      // its ends.
      double half = std::max(item.line.thickness, 1.0) / 2;
      for (const auto& poly : polys)
        for (std::size_t i = 1; i < poly.size(); ++i)
          if (segmentDistance(p, poly[i - 1], poly[i]) <= half) return true;
    }
  }
  return false;
}

}  // namespace vorn::platform
