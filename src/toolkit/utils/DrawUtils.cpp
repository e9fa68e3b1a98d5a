/*
 * Draws the toolkit's boxes, borders, shadows and separators as new shapes made of plain, gradient
 * and shader fills. The public functions are largely combinations of a few painters: a solid
 * rectangle, a one-unit ring, a vertical gradient and four shadow bands along the edges. Later
 * fills cover earlier ones, so the order of the calls matters. The gradient and the shadows share
 * one matrix and the shadows one shader fill, kept between calls and rewritten before each use, so
 * drawing belongs on a single thread.
 */
#include "toolkit/utils/DrawUtils.h"

#include <numbers>

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Matrix.h"
#include "toolkit/GUIConfig.h"
#include "toolkit/styles/Color.h"
#include "toolkit/utils/FillBackground.h"

namespace vorn::toolkit {

namespace {

using platform::Shape;

struct SharedState {
  bool initialised = false;
  std::unique_ptr<DropLineShadowShader> fill;
  platform::Matrix transform;
};

SharedState& state() {
  static SharedState s;
  if (!s.initialised) {
    s.initialised = true;
    // On iOS the fill stays null, and boxes are drawn without edge shadows.
    if (!GUIConfig::isIOS) s.fill = std::make_unique<DropLineShadowShader>(0x000000, 1);
  }
  return s;
}

std::shared_ptr<Shape> filled(int w, int h, std::uint32_t color, double alpha) {
  auto s = std::make_shared<Shape>();
  s->graphics().beginFill(color, alpha);
  s->graphics().drawRect(0, 0, w, h);
  s->graphics().endFill();
  return s;
}

void line(platform::Graphics& g, double x, double y, double w, double h, std::uint32_t color, double alpha) {
  g.beginFill(color, alpha);
  g.drawRect(x, y, w, h);
  g.endFill();
}

// Puts shape directly below content in content's parent, if it has one.
void placeBelow(platform::DisplayObject& content, const std::shared_ptr<Shape>& shape, double padding) {
  shape->setX(content.x() - padding);
  shape->setY(content.y() - padding);
  // Inserting at content's own index pushes content one place up; without a parent the shape is
  // just positioned.
  if (auto* parent = content.parent()) parent->addChildAt(shape, parent->getChildIndex(&content));
}

constexpr double kDeg = std::numbers::pi / 180;

}  // namespace

DropLineShadowShader* DrawUtils::edgeShadowFill() { return state().fill.get(); }

// The next use builds the fill again from the current isIOS; pointers handed out by edgeShadowFill
// before are dead by then.
void DrawUtils::resetForTesting() {
  auto& s = state();
  s.initialised = false;
  s.fill.reset();
}

void DrawUtils::frame(platform::Graphics& g, double x, double y, double w, double h, std::uint32_t color,
                      double alpha) {
  // Outer and inner rectangle in one even-odd fill: only the ring shows.
  g.beginFill(color, alpha);
  g.drawRect(x, y, w, h);
  g.drawRect(x + 1, y + 1, w - 2, h - 2);
  g.endFill();
}

void DrawUtils::gradientBox(platform::Graphics& g, int w, int h, std::uint32_t color, double alpha) {
  // The top is 90 % of the colour, the bottom 3 % of the way to white: a channel of 23 gives 20
  // (20.7 cut) and 29 (23 + 232 * 0.03 = 29.96 cut).
  std::uint32_t top = Color::average(0x000000, color, 0.9);
  std::uint32_t bottom = Color::average(color, 0xFFFFFF, 0.03);
  platform::Matrix& m = state().transform;
  m.createGradientBox(w, h, std::numbers::pi / 2);
  // The blends may carry an alpha byte from color; it is masked off because opacity comes from
  // alpha.
  g.beginGradientFill("linear", {top & 0xFFFFFFu, bottom & 0xFFFFFFu}, {alpha, alpha}, {0, 255}, m);
  g.drawRect(0, 0, w, h);
  g.endFill();
}

void DrawUtils::edgeShadows(platform::Graphics& g, int w, int h, double alpha) {
  DropLineShadowShader* fill = state().fill.get();
  if (!fill) return;
  platform::Matrix& m = state().transform;
  fill->setAlpha(0.4 * alpha);
  // Each band's fill runs from its inner edge (transparent) to the box's
  // edge (darkest); painted in this order where they meet in the corners.
  struct Band {
    double width;
    double x, y, bw, bh;
    double degrees, tx, ty;
  };
  // Width, rectangle, angle and shift. The fill runs along its own x axis from 0 to the width. For
  // the top band, 270 degrees turns that axis upwards and the shift by 6 puts its start at y = 6,
  // its end at y = 0.
  const Band bands[] = {
      {6, 0, 0, double(w), 6, 270, 0, 6},
      {4, 0, double(h) - 4, double(w), 4, 90, 0, double(h) - 4},
      {5, 0, 0, 5, double(h), 180, 5, 0},
      {5, double(w) - 5, 0, 5, double(h), 0, double(w) - 5, 0},
  };
  for (const Band& b : bands) {
    fill->setWidth(b.width);
    m.identity();
    // Rotation must come before the shift, or the shift would be turned as well.
    if (b.degrees != 0) m.rotate(b.degrees * kDeg);
    m.translate(b.tx, b.ty);
    // The same fill object gets another width on the next pass, so each band is given a snapshot.
    g.beginShaderFill(fill->snapshot(), m);
    g.drawRect(b.x, b.y, b.bw, b.bh);
    g.endFill();
  }
}

std::shared_ptr<Shape> DrawUtils::drawRect(int w, int h, std::uint32_t color, double alpha) {
  return filled(w, h, color, alpha);
}

std::shared_ptr<Shape> DrawUtils::drawRoundedRect(int w, int h, double elipse, std::uint32_t color, double alpha) {
  auto s = std::make_shared<Shape>();
  s->graphics().beginFill(color, alpha);
  s->graphics().drawRoundRect(0, 0, w, h, elipse, elipse);
  s->graphics().endFill();
  return s;
}

std::shared_ptr<Shape> DrawUtils::drawBorderedRect(int width, int height, std::uint32_t borderColor,
                                                   double borderAlpha, std::uint32_t fillColor, double fillAlpha) {
  auto s = filled(width, height, borderColor, borderAlpha);
  line(s->graphics(), 1, 1, width - 2, height - 2, fillColor, fillAlpha);
  return s;
}

std::shared_ptr<Shape> DrawUtils::drawButtonBorder(platform::DisplayObject& content, double padding,
                                                   std::uint32_t borderColor, double borderAlpha) {
  // The padded size is cut to whole units: 50.5 wide with a padding of 3 gives 56.
  auto s = drawBorderedRect(int(content.width() + 2 * padding), int(content.height() + 2 * padding), borderColor,
                            borderAlpha);
  placeBelow(content, s, padding);
  return s;
}

std::shared_ptr<Shape> DrawUtils::drawBulgedInRect(int w, int h, std::uint32_t color, double alpha,
                                                   bool bottomCanvas) {
  auto s = std::make_shared<Shape>();
  gradientBox(s->graphics(), w, h, color, alpha);
  edgeShadows(s->graphics(), w, h, alpha);
  // Sits at y = h, just outside the box, so the shape is h + 1 high.
  if (bottomCanvas) line(s->graphics(), 0, h, w, 1, 0xFFFFFF, 0.13);
  return s;
}

std::shared_ptr<Shape> DrawUtils::drawBulgedInRectWithoutShadow(int w, int h, std::uint32_t color, double alpha) {
  auto s = std::make_shared<Shape>();
  gradientBox(s->graphics(), w, h, color, alpha);
  line(s->graphics(), 0, h, w, 1, 0xFFFFFF, 0.13);
  return s;
}

std::shared_ptr<Shape> DrawUtils::drawBulgedInRectWithBorder(int w, int h, std::uint32_t color, double alpha,
                                                             std::uint32_t borderColor, double borderAlpha) {
  auto s = drawBulgedInRect(w, h, color, alpha, false);
  frame(s->graphics(), 0, 0, w, h, borderColor, borderAlpha);
  return s;
}

std::shared_ptr<Shape> DrawUtils::drawBulgedInRectContentField(platform::DisplayObject& content, double padding) {
  auto s = drawBulgedInRect(int(content.width() + 2 * padding), int(content.height() + 2 * padding));
  placeBelow(content, s, padding);
  return s;
}

std::shared_ptr<Shape> DrawUtils::drawShadowRect(int w, int h, double alpha) {
  auto s = std::make_shared<Shape>();
  edgeShadows(s->graphics(), w, h, alpha);
  return s;
}

std::shared_ptr<Shape> DrawUtils::drawLineWithCanvas(int w, int h, const std::string& canvasPosition,
                                                     std::uint32_t lineColor, std::uint32_t canvasColor) {
  auto s = filled(w, h, lineColor, 1);
  // The light line lies outside the line itself, below or to the right; other position strings
  // leave it out.
  if (canvasPosition == "horizontal")
    line(s->graphics(), 0, h, w, 1, canvasColor, 0.13);
  else if (canvasPosition == "vertical")
    line(s->graphics(), w, 0, 1, h, canvasColor, 0.13);
  return s;
}

std::shared_ptr<Shape> DrawUtils::coloredItemSlot(std::uint32_t color) {
  auto s = drawBulgedInRect(66, 66);
  // 0 stands for no colour and leaves the plain box. Otherwise the ring takes the outer unit and
  // the faint tint the 64 x 64 inside, without overlapping.
  if (color != 0) {
    frame(s->graphics(), 0, 0, 66, 66, color, 1);
    line(s->graphics(), 1, 1, 64, 64, color, 0.1);
  }
  return s;
}

std::shared_ptr<platform::Sprite> DrawUtils::drawGrayFillWithBorderAndShadow(int w, int h, std::uint32_t bcolor) {
  auto box = std::make_shared<platform::Sprite>();
  // Bottom layer: the border is the one-unit rim that the two layers above, inset by 1, leave
  // uncovered.
  box->addChild(drawRect(w, h, bcolor, 0.2));
  auto fill = std::make_shared<FillBackground>();
  fill->setMod(FillBackground::GRAY);
  fill->setWidth(w - 2);
  fill->setHeight(h - 2);
  fill->setX(1);
  fill->setY(1);
  box->addChild(fill);
  auto shadow = drawShadowRect(w - 2, h - 2);
  shadow->setX(1);
  shadow->setY(1);
  box->addChild(shadow);
  return box;
}

std::shared_ptr<Shape> DrawUtils::drawSeparator(std::uint32_t weight, double length, bool horizont) {
  auto s = std::make_shared<Shape>();
  auto& g = s->graphics();
  if (horizont) {
    line(g, 0, 0, length, weight, 0x000000, 1);
    // The light line adds one unit to the thickness: a weight of 2 takes 3.
    line(g, 0, weight, length, 1, 0xFFFFFF, 0.15);
  } else {
    line(g, 0, 0, weight, length, 0x000000, 1);
    line(g, weight, 0, 1, length, 0xFFFFFF, 0.15);
  }
  return s;
}

}  // namespace vorn::toolkit
