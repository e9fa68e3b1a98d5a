/*
 * Keeps the last drawn frame of a stage and draws it again only when the display revision or the
 * stage size has changed, checking once per loop frame if a loop was current at construction.
 */
#include "platform/desktop/window/Presenter.h"

#include "platform/loop/Loop.h"

namespace vorn::platform::desktop {

namespace {
// After every other listener of the frame's last notice, the stage's
// "render" broadcast included.
constexpr int kAfterEverything = -1000000;
}  // namespace

Presenter::Presenter(std::shared_ptr<Stage> stage) : stage_(std::move(stage)) {
  if (Loop* loop = Loop::currentOrNull())
    frameListener_ = loop->frames().listen(Event::RENDER, [this](Event&) { renderIfChanged(); }, false,
                                           kAfterEverything);
}

Presenter::~Presenter() = default;

bool Presenter::renderIfChanged() {
  bool sizeChanged = frame_.width() != stage_->stageWidth() || frame_.height() != stage_->stageHeight();
  // The count is zero until the first frame, which is therefore drawn whatever the revision says.
  if (!sizeChanged && rendered_ > 0 && shownRevision_ == DisplayObject::revision()) return false;
  renderNow();
  return true;
}

void Presenter::renderNow() {
  // Read before drawing, so a change made while rendering leaves the counter ahead and the next
  // check draws again.
  shownRevision_ = DisplayObject::revision();
  renderer_.render(*stage_, frame_);
  ++rendered_;
  present(frame_);
}

void Presenter::keyDown(std::uint32_t keyCode, std::uint32_t charCode) {
  stage_->keyDown(keyCode, charCode);
  if (deviceKeys_) deviceKeys_(keyCode);
}

}  // namespace vorn::platform::desktop
