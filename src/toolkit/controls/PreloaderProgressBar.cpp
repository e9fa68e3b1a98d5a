/*
 * Runs a loading screen: rotating pictures and texts, a logo and a progress bar. The timers start
 * at construction, but their ticks change nothing until the first attach to the stage builds the
 * layout. The bar then moves by itself each frame until the progress source reports a value above
 * zero. Detaching ends the rotation for good, as the layout is built only once.
 */
#include "toolkit/controls/PreloaderProgressBar.h"

#include <algorithm>
#include <cmath>

#include "platform/display/Stage.h"
#include "platform/events/Event.h"
#include "platform/log/DebugConsole.h"
#include "toolkit/ScaleSettings.h"
#include "toolkit/styles/FontStyles.h"
#include "toolkit/styles/LabelHelper.h"
#include "toolkit/utils/TextCase.h"

namespace vorn::toolkit {

namespace {

std::int32_t truncated(double v) {
  // NaN would pass through the clamp, and converting it or an out-of-range double to an integer is
  // undefined, so both cases are settled before the cast.
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::trunc(std::clamp(v, -2147483648.0, 2147483647.0)));
}

}  // namespace

PreloaderProgressBar::PreloaderProgressBar(std::vector<PictureFactory> images, std::vector<std::string> texts,
                                           std::uint32_t imageDelay, std::uint32_t textDelay,
                                           std::uint32_t progressDelimeter)
    : images_(std::move(images)), texts_(std::move(texts)), delimiter_(progressDelimeter) {
  if (images_.size() > 1) {
    imageTimer_ = std::make_unique<platform::Timer>(imageDelay);
    imageTick_ = imageTimer_->listen("timer", [this](platform::Event&) { showNextPicture(); });
    imageTimer_->start();
  }
  if (texts_.size() > 1) {
    textTimer_ = std::make_unique<platform::Timer>(textDelay);
    textTick_ = textTimer_->listen("timer", [this](platform::Event&) { showNextText(); });
    textTimer_->start();
  }
  logo_ = PreloaderImages::Logo();
  // Only the bar's own attach counts; the target check ignores events that come from a child.
  added_ = listen(platform::Event::ADDED_TO_STAGE, [this](platform::Event& e) {
    if (e.target() == this) onFirstAttach();
  });
  removed_ = listen(platform::Event::REMOVED_FROM_STAGE, [this](platform::Event& e) {
    if (e.target() == this) onDetach();
  });
}

// Frees the pixels of a bar destroyed without being detached; after a detach picture_ is already
// null.
PreloaderProgressBar::~PreloaderProgressBar() {
  if (picture_ && picture_->bitmapData()) picture_->bitmapData()->dispose();
}

void PreloaderProgressBar::onFirstAttach() {
  added_.reset();  // the layout is built once per bar
  platform::Stage* s = stage();
  if (!s) return;
  s->setColor(0x000000);

  double scale = 1;
  if (ScaleSettings::inited())
    scale = ScaleSettings::scale();
  else
    platform::DebugConsole::write("PreloaderProgressBar: screen scaling not set up, drawing at scale 1");
  double areaW = s->fullScreenWidth() / scale;
  double areaH = s->fullScreenHeight() / scale;
  padY_ = truncated((areaH - imageHeight) * 0.5);
  padX_ = truncated((areaW - imageWidth) / 2);

  label_ = LabelHelper::createLabel(FontStyles::getDynamicOpenSans(18, 0xFFFFFFFF, true, "center"));
  label_->setX(0);
  // The picture ends at padY_ + imageHeight, and half of padY_ further is the middle of the band
  // below it; the label starts 28 above that.
  label_->setY(padY_ * 1.5 + imageHeight - 28);
  label_->setWidth(areaW);
  label_->setHeight(100);
  label_->setAutoSize("center");
  addChild(label_);
  // Must be set before showNextPicture(), which does nothing while the bar is not attached.
  attached_ = true;
  showNextText();

  showNextPicture();

  logo_->setX(padX_);
  logo_->setY(padY_ + logoY);
  addChild(logo_);

  indicator_ = std::make_shared<BarIndicator>(progressW, progressH, 0x00000000, 0xFFFFFFFF);
  indicator_->setX(padX_ + progressX);
  indicator_->setY(padY_ + progressY);
  addChild(indicator_);

  startIdle();
}

void PreloaderProgressBar::onDetach() {
  attached_ = false;
  stopIdle();
  if (label_) {
    removeChild(label_);
    label_.reset();
  }
  removePicture();
  imageTick_.reset();
  textTick_.reset();
  if (imageTimer_) imageTimer_->stop();
  if (textTimer_) textTimer_->stop();
  imageTimer_.reset();
  textTimer_.reset();
}

void PreloaderProgressBar::showNextText() {
  if (!label_ || texts_.empty()) return;
  if (++textIndex_ >= int(texts_.size())) textIndex_ = 0;
  label_->setText(toUpperCase(texts_[textIndex_]));
}

void PreloaderProgressBar::removePicture() {
  if (!picture_) return;
  // Pixels first: the next picture must not be decoded while this one
  // still holds its memory.
  if (picture_->bitmapData()) picture_->bitmapData()->dispose();
  removeChild(picture_);
  picture_.reset();
}

void PreloaderProgressBar::showNextPicture() {
  if (images_.empty() || !attached_) return;
  removePicture();
  if (++imageIndex_ >= int(images_.size())) imageIndex_ = 0;
  picture_ = images_[imageIndex_]();
  if (!picture_) return;
  picture_->setSmoothing(true);
  picture_->setX(padX_);
  picture_->setY(padY_);
  // Index 0 keeps each new picture behind the label, logo and indicator.
  addChildAt(picture_, 0);
}

void PreloaderProgressBar::startIdle() {
  if (!indicator_) return;
  indicator_->setProgress(0.2);
  idle_ = listen(platform::Event::ENTER_FRAME, [this](platform::Event&) { idleStep(); });
}

void PreloaderProgressBar::stopIdle() { idle_.reset(); }

void PreloaderProgressBar::idleStep() {
  double p = indicator_->progress();
  // Restarting two steps early keeps the idle bar from ever looking complete: with a step of 0.01,
  // a value of 0.985 goes back to 0.01.
  if (p >= 1 - 2 * FAKE_PROGRESS_STEP) p = 0;
  indicator_->setProgress(p + FAKE_PROGRESS_STEP);
}

void PreloaderProgressBar::setProgressDispatcher(std::shared_ptr<core::ProgressSource> source) {
  if (source == source_) return;
  // The old listener goes before its source is released. The call at the end shows the new
  // source's progress without waiting for its next event.
  sourceListener_.reset();
  source_ = std::move(source);
  if (source_)
    sourceListener_ = source_->progressDispatcher().listen("progress", [this](platform::Event&) { handleProgress(); });
  handleProgress();
}

void PreloaderProgressBar::handleProgress() {
  if (!indicator_ || !source_) return;
  double p = source_->progress();
  if (p > 0) stopIdle();
  double d = delimiter_;
  // The bar fills once per whole unit of p * d. With d = 2, p = 0.25 shows 0.5; p = 0.625 gives
  // 1.25, drawn full, and stores 1; p = 0.75 then shows 1.5 - 1 = 0.5. Progress that falls back
  // would go negative, hence the floor at 0.
  indicator_->setProgress(std::max(0.0, p * d - completed_));
  completed_ = truncated(p * d);
}

}  // namespace vorn::toolkit
