#pragma once
// The full-screen waiting view of the loading stages: a large picture that
// changes on one timer, the logo, a thin white bar and a hint line (upper
// case) that changes on its own timer. Until the first real progress it runs
// an idle animation.
//
// Lifecycle: created (timers running when there is more than one picture or
// text; nothing drawn) -> first time on a stage (layout from the full screen
// size and ScaleSettings::scale, idle animation) -> progress arriving ->
// removed from the stage (idle animation stopped, label and picture dropped,
// timers stopped). The layout is built once: a removed bar is not shown
// again, and the logo and the bar stay its children.
//
// One background picture is held at a time: the shown picture's pixels are
// released before the next one is decoded, and the last one on removal.
//
// Progress: the bar follows a ProgressSource. With a delimiter d it fills d
// times over the whole job, once per 1/d of it; the first report after a
// segment boundary still shows the finished segment (a value of 1 or more,
// drawn full).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/loop/Timer.h"
#include "core/ProgressSource.h"
#include "toolkit/controls/BarIndicator.h"
#include "toolkit/controls/PreloaderImages.h"

namespace vorn::toolkit {

class PreloaderProgressBar : public platform::Sprite {
 public:
  static constexpr int imageWidth = 1224;
  static constexpr int imageHeight = 500;
  static constexpr int logoY = 147;
  static constexpr int progressX = 250;
  static constexpr int progressY = 318;
  static constexpr int progressW = 747;
  static constexpr int progressH = 5;
  static constexpr double FAKE_PROGRESS_STEP = 0.005;

  // Both lists need at least one entry.
  PreloaderProgressBar(std::vector<PictureFactory> images, std::vector<std::string> texts,
                       std::uint32_t imageDelay = 15000, std::uint32_t textDelay = 10000,
                       std::uint32_t progressDelimeter = 1);
  ~PreloaderProgressBar() override;

  const std::shared_ptr<core::ProgressSource>& progressDispatcher() const { return source_; }
  // The same source again does nothing; otherwise the bar follows the new
  // one (or none) and handles a report at once.
  void setProgressDispatcher(std::shared_ptr<core::ProgressSource> source);

  // What the bar shows, for the screens around it and for tests.
  const std::shared_ptr<BarIndicator>& indicator() const { return indicator_; }
  const std::shared_ptr<platform::TextField>& label() const { return label_; }
  const std::shared_ptr<platform::Bitmap>& picture() const { return picture_; }
  const std::shared_ptr<platform::Bitmap>& logo() const { return logo_; }
  int currentTextIndex() const { return textIndex_; }
  int currentImageIndex() const { return imageIndex_; }
  bool hasImageTimer() const { return imageTimer_ != nullptr; }
  bool hasTextTimer() const { return textTimer_ != nullptr; }
  bool idleAnimationRunning() const { return idle_.active(); }
  int padX() const { return padX_; }
  int padY() const { return padY_; }

 private:
  void onFirstAttach();
  void onDetach();
  void showNextText();
  void showNextPicture();
  void removePicture();
  void startIdle();
  void stopIdle();
  void idleStep();
  void handleProgress();

  std::vector<PictureFactory> images_;
  std::vector<std::string> texts_;
  std::uint32_t delimiter_;
  int textIndex_ = -1;
  int imageIndex_ = -1;
  std::int32_t completed_ = 0;
  int padX_ = 0;
  int padY_ = 0;
  bool attached_ = false;
  std::unique_ptr<platform::Timer> imageTimer_;
  std::unique_ptr<platform::Timer> textTimer_;
  platform::ListenerHandle imageTick_;
  platform::ListenerHandle textTick_;
  std::shared_ptr<platform::TextField> label_;
  std::shared_ptr<platform::Bitmap> picture_;
  std::shared_ptr<platform::Bitmap> logo_;
  std::shared_ptr<BarIndicator> indicator_;
  std::shared_ptr<core::ProgressSource> source_;
  platform::ListenerHandle sourceListener_;
  platform::ListenerHandle added_;
  platform::ListenerHandle removed_;
  platform::ListenerHandle idle_;
};

}  // namespace vorn::toolkit
