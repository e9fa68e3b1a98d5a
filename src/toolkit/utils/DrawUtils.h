#pragma once
// Boxes drawn from code: each operation returns a new shape (one returns a
// container). The bulged-in box is a sunken panel: a dark vertical gradient
// with soft inner shadows along its four edges and a faint light line just
// below it.
//
// The edge shadows come from one shared DropLineShadowShader (black),
// created on first use unless GUIConfig::isIOS is set, and one reusable
// transform; the interface thread is the only caller, so reconfiguring the
// shared fill between bands is safe.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/display/DisplayObject.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "toolkit/shaders/DropLineShadowShader.h"

namespace vorn::toolkit {

class DrawUtils {
 public:
  DrawUtils() = delete;

  static std::shared_ptr<platform::Shape> drawRect(int w, int h, std::uint32_t color = 0, double alpha = 1);
  static std::shared_ptr<platform::Shape> drawRoundedRect(int w, int h, double elipse = 10, std::uint32_t color = 0,
                                                          double alpha = 1);
  // The whole rectangle in the border colour, the inner one (1, 1, w - 2,
  // h - 2) over it in the fill colour.
  static std::shared_ptr<platform::Shape> drawBorderedRect(int width, int height, std::uint32_t borderColor = 0xBE8E54,
                                                           double borderAlpha = 0.3, std::uint32_t fillColor = 0x000000,
                                                           double fillAlpha = 1);
  // A bordered rectangle padding units around content, put directly below
  // it in its parent when it has one.
  static std::shared_ptr<platform::Shape> drawButtonBorder(platform::DisplayObject& content, double padding = 3,
                                                           std::uint32_t borderColor = 0xBE8E54,
                                                           double borderAlpha = 0.3);
  static std::shared_ptr<platform::Shape> drawBulgedInRect(int w, int h, std::uint32_t color = 0x171717,
                                                           double alpha = 1, bool bottomCanvas = true);
  static std::shared_ptr<platform::Shape> drawBulgedInRectWithoutShadow(int w, int h, std::uint32_t color = 0x171717,
                                                                        double alpha = 1);
  static std::shared_ptr<platform::Shape> drawBulgedInRectWithBorder(int w, int h, std::uint32_t color = 0x171717,
                                                                     double alpha = 1,
                                                                     std::uint32_t borderColor = 0xBE8E54,
                                                                     double borderAlpha = 1);
  static std::shared_ptr<platform::Shape> drawBulgedInRectContentField(platform::DisplayObject& content,
                                                                       double padding = 1);
  // Only the four edge shadows; empty when there is no edge-shadow fill.
  static std::shared_ptr<platform::Shape> drawShadowRect(int w, int h, double alpha = 1);
  // canvasPosition "horizontal" puts the light line below, "vertical" to
  // the right; any other value draws no line.
  static std::shared_ptr<platform::Shape> drawLineWithCanvas(int w, int h,
                                                             const std::string& canvasPosition = "horizontal",
                                                             std::uint32_t lineColor = 0x000000,
                                                             std::uint32_t canvasColor = 0xFFFFFF);
  static std::shared_ptr<platform::Shape> coloredItemSlot(std::uint32_t color = 0x000000);
  static std::shared_ptr<platform::Sprite> drawGrayFillWithBorderAndShadow(int w, int h,
                                                                           std::uint32_t bcolor = 0xFFFFFF);
  static std::shared_ptr<platform::Shape> drawSeparator(std::uint32_t weight, double length, bool horizont = false);

  // The shared edge-shadow fill; null when GUIConfig::isIOS was set at first
  // use.
  static DropLineShadowShader* edgeShadowFill();

  // Tests only: forget the shared fill, so the next use creates it again.
  static void resetForTesting();

 private:
  static void gradientBox(platform::Graphics& g, int w, int h, std::uint32_t color, double alpha);
  static void edgeShadows(platform::Graphics& g, int w, int h, double alpha);
  static void frame(platform::Graphics& g, double x, double y, double w, double h, std::uint32_t color,
                    double alpha);
};

}  // namespace vorn::toolkit
