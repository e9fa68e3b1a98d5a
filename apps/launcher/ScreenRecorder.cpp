/*
 * Compares the screen's signature after each frame with that of the previous check and that of the
 * last picture, and calls the writer when it is steady and new. The first write that throws ends
 * the recording for good.
 */
#include "ScreenRecorder.h"

#include <cstdio>

#include "DisplayQuery.h"
#include "platform/display/DisplayObject.h"
#include "platform/loop/Loop.h"

namespace vorn::launcher {

namespace {
// After the presenter, which draws at the frame's very end.
constexpr int kAfterThePresenter = -2000000;
}  // namespace

ScreenRecorder::ScreenRecorder(platform::Loop& loop, platform::DisplayObject& root, std::filesystem::path dir,
                               Writer write, std::function<void(const std::string&)> onError)
    : root_(root), dir_(std::move(dir)), write_(std::move(write)), onError_(std::move(onError)) {
  frames_ = loop.frames().listen(platform::Event::RENDER, [this](platform::Event&) { check(); }, false,
                                 kAfterThePresenter);
}

ScreenRecorder::~ScreenRecorder() = default;

void ScreenRecorder::check() {
  if (stopped_) return;
  std::string now = screenSignature(root_);
  // For the signatures A, A, B, C, C a picture is written at the second A and the second C; B
  // never held for two checks.
  bool settled = havePrevious_ && now == previous_;
  previous_ = now;
  havePrevious_ = true;
  // An empty stage is no screen yet.
  if (!settled || now.empty() || (count_ > 0 && now == shown_)) return;
  char name[32];
  std::snprintf(name, sizeof name, "screen-%03d.png", count_ + 1);
  try {
    write_(dir_ / name);
  } catch (const std::exception& e) {
    stopped_ = true;
    if (onError_) onError_(std::string("cannot write ") + (dir_ / name).string() + ": " + e.what());
    return;
  }
  // Counted only after a successful write, so file numbers have no gaps.
  ++count_;
  shown_ = now;
}

}  // namespace vorn::launcher
