#pragma once
// What the window and the headless mode share: one stage, one renderer, one
// frame, and the input path into the stage. After each frame's notices
// (the loop's "render", after the stage's own "render" broadcast) the
// presenter renders the tree and shows it, but only when something changed
// since the frame it showed last (DisplayObject::revision), so an idle
// screen costs no drawing.
//
// Device keys go to the stage first (KeyboardEvent "keyDown" from the
// focus, bubbling) and then to the device-key handler, which the
// application connects to Application::keyDown (see ApplicationKeys.h).

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/display/Stage.h"
#include "platform/render/Frame.h"
#include "platform/render/Renderer.h"

namespace vorn::platform::desktop {

class Presenter {
 public:
  using DeviceKeyHandler = std::function<bool(std::uint32_t keyCode)>;

  explicit Presenter(std::shared_ptr<Stage> stage);
  virtual ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  Stage& stage() { return *stage_; }
  const std::shared_ptr<Stage>& stagePtr() const { return stage_; }

  // Renders and shows the frame when the picture changed; true when it did.
  bool renderIfChanged();
  // Renders and shows the frame whatever changed.
  void renderNow();
  const Frame& frame() const { return frame_; }
  std::uint64_t framesRendered() const { return rendered_; }

  void pointerDown(double x, double y) { stage_->pointerDown(x, y); }
  void pointerMove(double x, double y) { stage_->pointerMove(x, y); }
  void pointerUp(double x, double y) { stage_->pointerUp(x, y); }
  // Codes as the runtime reports them (KeyboardEvent::BACK and so on).
  void keyDown(std::uint32_t keyCode, std::uint32_t charCode = 0);
  void keyUp(std::uint32_t keyCode, std::uint32_t charCode = 0) { stage_->keyUp(keyCode, charCode); }
  void textInput(const std::string& utf8) { stage_->textInput(utf8); }

  void setDeviceKeyHandler(DeviceKeyHandler handler) { deviceKeys_ = std::move(handler); }

 protected:
  // Shows a freshly rendered frame.
  virtual void present(const Frame& frame) { (void)frame; }

 private:
  std::shared_ptr<Stage> stage_;
  Renderer renderer_;
  Frame frame_;
  std::uint64_t shownRevision_ = 0;
  std::uint64_t rendered_ = 0;
  DeviceKeyHandler deviceKeys_;
  ListenerHandle frameListener_;
};

}  // namespace vorn::platform::desktop
