// What the toolkit's drawing costs per frame, each against a reference in
// the same run:
//  - the update loading screen at 1920 x 1080 (picture, logo, hint line,
//    bar) against a frame that shows only its background picture, the part
//    no loading screen can do without;
//  - a bulged-in box with its per-pixel edge shadows against the same box
//    without them;
//  - a picture change of the loading screen (dispose, decode the next
//    packaged JPEG) against decoding that JPEG alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/modules/ClassSpace.h"
#include "platform/render/Frame.h"
#include "platform/render/Renderer.h"
#include "platform/values/EmbeddedData.h"
#include "toolkit/ScaleSettings.h"
#include "toolkit/controls/PreloaderImages.h"
#include "toolkit/controls/PreloaderProgressBar.h"
#include "toolkit/utils/DrawUtils.h"

namespace {

using namespace vorn;
using platform::Frame;
using platform::Renderer;
using platform::Stage;

constexpr int W = 1920, H = 1080;

void loadFonts() {
  // The library may call a benchmark function several times; the static initializer loads the font
  // module on the first call only.
  static bool done = [] {
    platform::ClassSpace::instance().loadModuleFile(std::string(VORN_BIN_DIR) + "/../lib/opensans.swf");
    return true;
  }();
  (void)done;
}

// Has to run before scaledRoot(), which reads the scale that init() sets up here.
std::shared_ptr<Stage> screenStage() {
  toolkit::ScaleSettings::init(W, H, 320, "Android Linux");
  auto stage = std::make_shared<Stage>(W, H);
  stage->setFullScreenSize(W, H);
  return stage;
}

// Children of the returned sprite are placed in unscaled units. The stage must be the one from
// screenStage(), so that size and scale belong together.
std::shared_ptr<platform::Sprite> scaledRoot(Stage& stage) {
  auto root = std::make_shared<platform::Sprite>();
  root->setScaleX(toolkit::ScaleSettings::scale());
  root->setScaleY(toolkit::ScaleSettings::scale());
  stage.addChild(root);
  return root;
}

// Renderer and frame are made once and reused, so the loop times repeated drawing of an unchanged
// stage. Building the screen is left to the callers and stays outside the timing.
void render(benchmark::State& state, Stage& stage) {
  Renderer renderer;
  Frame frame;
  for (auto _ : state) {
    renderer.render(stage, frame);
    benchmark::DoNotOptimize(frame.data());
    // Together with DoNotOptimize this makes the compiler treat the pixels as read, so the drawing
    // cannot be dropped as unused work.
    benchmark::ClobberMemory();
  }
}

void BM_loadingScreenFrame(benchmark::State& state) {
  loadFonts();
  auto stage = screenStage();
  auto root = scaledRoot(*stage);
  // P1 is also the picture of the background-only benchmark, so the difference between the two
  // times comes from what the loading screen adds to it.
  auto bar = std::make_shared<toolkit::PreloaderProgressBar>(
      std::vector<toolkit::PictureFactory>{toolkit::PreloaderImages::P1},
      std::vector<std::string>{"ЭНЕРГИЯ ВОССТАНАВЛИВАЕТСЯ СО ВРЕМЕНЕМ.\nНЕ ДАВАЙТЕ ЕЙ ПРОСТАИВАТЬ"});
  root->addChild(bar);
  render(state, *stage);
}

// Shows no text, so unlike the loading screen it does not load the fonts.
void BM_backgroundPictureOnlyFrame(benchmark::State& state) {
  auto stage = screenStage();
  auto root = scaledRoot(*stage);
  stage->setColor(0);
  auto picture = toolkit::PreloaderImages::P1();
  picture->setSmoothing(true);
  picture->setX(-60);
  picture->setY(60);
  root->addChild(picture);
  render(state, *stage);
}

void renderShape(benchmark::State& state, const platform::DisplayObject& shape) {
  Renderer renderer;
  // The frame is 20 pixels wider and higher than the 400 x 40 box. The shape is drawn with a
  // default matrix and without a stage, so the screen scale plays no part.
  Frame frame(420, 60);
  for (auto _ : state) {
    renderer.renderObject(shape, platform::Matrix(), frame);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}

// The temporary result of drawBulgedInRect lives until renderShape returns, so the reference stays
// valid for the whole loop.
void BM_bulgedInBoxWithShadows(benchmark::State& state) { renderShape(state, *toolkit::DrawUtils::drawBulgedInRect(400, 40)); }

void BM_bulgedInBoxWithoutShadows(benchmark::State& state) {
  renderShape(state, *toolkit::DrawUtils::drawBulgedInRectWithoutShadow(400, 40));
}

void BM_pictureChange(benchmark::State& state) {
  const auto& images = toolkit::PreloaderImages::images();
  // The first picture is made before timing starts, so that every pass has one to dispose of.
  std::shared_ptr<platform::Bitmap> shown = images[0]();
  std::size_t i = 0;
  for (auto _ : state) {
    shown->bitmapData()->dispose();
    // The increment comes before the remainder, so the first timed picture is number 1 and the
    // index wraps to 0 after the last: with three pictures 1, 2, 0, 1. The result averages over
    // the pictures visited.
    shown = images[++i % images.size()]();
    shown->setSmoothing(true);
    benchmark::DoNotOptimize(shown.get());
  }
}

void BM_decodeJpegOnly(benchmark::State& state) {
  auto bytes = platform::EmbeddedData::find("toolkit/controls/pictures/preloader_2.embed.jpg");
  // Only a view of the embedded bytes, so bytes has to stay in scope while the loop decodes. The
  // lookup itself is not timed.
  std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  for (auto _ : state) {
    auto picture = platform::BitmapData::decode(data);
    benchmark::DoNotOptimize(picture.get());
  }
}

}  // namespace

// Each benchmark is repeated ten times and only the aggregates, such as mean, median and standard
// deviation, are reported. The box benchmarks spell the chain out because they report in
// microseconds.
#define VORN_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true)
VORN_BENCH(BM_backgroundPictureOnlyFrame);
VORN_BENCH(BM_loadingScreenFrame);
BENCHMARK(BM_bulgedInBoxWithoutShadows)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_bulgedInBoxWithShadows)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
VORN_BENCH(BM_decodeJpegOnly);
VORN_BENCH(BM_pictureChange);
BENCHMARK_MAIN();
