#pragma once
// The root of a display tree and its connection to the loop and the input.
//
// Frames: on the loop's frame notices the stage sends "enterFrame" and
// "exitFrame" to every display object that listens for them (on a stage or
// not; with several stages alive only the oldest sends them, so nobody gets
// two), and "render" to the listening objects on this stage, only in frames
// after invalidate(). "resize" goes to the stage when setSize changes it.
//
// Input from the backend (pointer in stage pixels, keys with the runtime's
// key codes): the pointer target is the topmost interactive object under
// the pointer (see hitTarget); "mouseDown", "mouseUp", "mouseMove",
// "click" (down and up on the same target), "mouseOver"/"mouseOut" and
// "rollOver"/"rollOut" as the target changes. A press gives the focus to a
// text field that takes it and takes it from everything else (FocusEvent
// "focusOut" then "focusIn"). Keys go as KeyboardEvent "keyDown"/"keyUp"
// from the focus (or the stage) and bubble; a focused input field then
// edits itself unless a listener prevented the default.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/display/DisplayObjectContainer.h"

namespace vorn::platform {

class Stage : public DisplayObjectContainer {
 public:
  explicit Stage(int width = 1024, int height = 620);
  ~Stage() override;

  // The most recently created stage still alive (the runtime has one).
  static Stage* instance();

  int stageWidth() const { return width_; }
  int stageHeight() const { return height_; }
  void setSize(int width, int height);
  // The device's screen size; until set, the stage size.
  int fullScreenWidth() const { return fullW_ > 0 ? fullW_ : width_; }
  int fullScreenHeight() const { return fullH_ > 0 ? fullH_ : height_; }
  void setFullScreenSize(int width, int height);

  std::uint32_t color() const { return color_; }
  void setColor(std::uint32_t rgb);

  InteractiveObject* focus() const;
  // Null clears the focus. An object that is not on this stage is refused
  // (the focus is cleared instead).
  void setFocus(InteractiveObject* object);

  // Stored for the application; the backend shows the stage unscaled.
  std::string scaleMode = "noScale";
  std::string align = "TL";
  bool stageFocusRect = true;

  double frameRate() const;
  void setFrameRate(double fps);
  // Asks for "render" notices in the next frame.
  void invalidate() { invalidated_ = true; }

  // Input from the backend.
  void pointerDown(double x, double y);
  void pointerMove(double x, double y);
  void pointerUp(double x, double y);
  // Returns false when a listener prevented the default action.
  bool keyDown(std::uint32_t keyCode, std::uint32_t charCode = 0);
  bool keyUp(std::uint32_t keyCode, std::uint32_t charCode = 0);
  void textInput(const std::string& utf8);
  double pointerX() const { return pointerX_; }
  double pointerY() const { return pointerY_; }

  // The object the pointer would reach at (x, y): the topmost visible
  // object whose drawn shape is there. Shapes and bitmaps count as content
  // of their parent; a container with mouseChildren false takes every hit
  // inside it; an object with mouseEnabled false lets the pointer through
  // its own content. The stage when nothing else is hit.
  InteractiveObject* hitTarget(double x, double y);
  // Whether the pointer is over a sprite in button mode with a hand cursor.
  bool wantsHandCursor() const;

  Stage* asStage() override { return this; }
  Rectangle localBounds() const override;
  bool hitTestContent(const Point& local, bool) const override;

  // Called by containers before a subtree leaves this stage.
  void subtreeLeaving(DisplayObject& subtree);

 private:
  void onFrame(const char* type);
  void updateHover(InteractiveObject* target);
  template <class E>
  void sendMouse(InteractiveObject* target, const char* type, InteractiveObject* related = nullptr);

  int width_;
  int height_;
  int fullW_ = 0;
  int fullH_ = 0;
  std::uint32_t color_ = 0xFFFFFF;
  bool invalidated_ = false;
  double pointerX_ = 0;
  double pointerY_ = 0;
  bool buttonDown_ = false;
  std::weak_ptr<DisplayObject> focus_;
  std::weak_ptr<DisplayObject> hover_;
  std::weak_ptr<DisplayObject> pressed_;
  ListenerHandle enterFrame_;
  ListenerHandle exitFrame_;
  ListenerHandle render_;
};

}  // namespace vorn::platform
