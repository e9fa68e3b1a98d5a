#pragma once
// The screen in design units: what a sign-in screen lays itself out in. The
// display root is scaled by the screen scale, so a screen of W x H pixels
// is W / scale x H / scale units; before the scale is known it counts as 1.

namespace vorn::platform {
class DisplayObject;
}

namespace vorn::signin {

struct ScreenArea {
  double width = 0;
  double height = 0;

  // The screen of the object's stage, or of the runtime's stage while the
  // object is not on one; the smallest design surface when there is none.
  static ScreenArea of(const platform::DisplayObject& object);

  // Scales the picture (never below its own size) so that it covers a box
  // of this area's width and the given height, centred on it
  // horizontally and from top on down: a screen whose shape differs from
  // the picture's shows no empty stage beside or under it.
  void cover(platform::DisplayObject& picture, double top = 0) const;
};

}  // namespace vorn::signin
