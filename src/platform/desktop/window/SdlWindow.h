#pragma once
// A desktop window that shows the stage's frames and turns the window's
// mouse, keyboard and text input into the stage's input (keys through the
// presenter, so device keys also reach the device-key handler). Events are
// read on every frame (the loop's "enterFrame", before anything else runs in
// it). Drawing goes through the window's own surface, so no graphics driver
// is needed (Xvfb is enough).
//
// One window pixel shows one stage pixel when the stage fits the screen's
// usable area. A stage larger than that (a 1920 x 1080 phone on a 1366 x 768
// laptop) is shown scaled down to fit, with room for the window's frame,
// and the window is centred; pointer positions are scaled back, so the stage
// sees its own pixels either way. Resizing the window resizes the stage at
// the same scale.

#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/window/Presenter.h"

struct SDL_Surface;

namespace vorn::platform::desktop {

class SdlWindow : public Presenter {
 public:
  struct Options {
    std::string title = "VornZone";
    bool resizable = true;
  };

  // Opens the window at the stage's size. Throws std::runtime_error with
  // SDL's reason when there is no display or the window cannot be made.
  explicit SdlWindow(std::shared_ptr<Stage> stage, Options options);
  explicit SdlWindow(std::shared_ptr<Stage> stage) : SdlWindow(std::move(stage), Options()) {}
  ~SdlWindow() override;

  // Handles every pending window event now.
  void pumpEvents();
  // Called when the window is closed; by default the loop stops.
  void setCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }
  // Called when the window has moved on the screen.
  void setMoveHandler(std::function<void()> handler) { onMove_ = std::move(handler); }
  std::uint32_t windowId() const;
  // Window pixels per stage pixel: 1, or less when the stage did not fit.
  double scale() const;

  // The window as the system knows it, for what must sit over it (the web
  // view's helper): its X11 id (0 under another video driver) and the
  // screen position of its content.
  struct NativeWindow {
    std::uint64_t x11Window = 0;
    int x = 0;
    int y = 0;
  };
  NativeWindow nativeWindow() const;

 protected:
  void present(const Frame& frame) override;

 private:
  void presentScaled(const Frame& frame, SDL_Surface* surface);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::function<void()> onClose_;
  std::function<void()> onMove_;
  ListenerHandle pump_;
};

}  // namespace vorn::platform::desktop
