// One full 1920 x 1080 frame of a typical launcher screen: a full-screen
// picture, a line of text, a gradient box with a glow. The reference in the
// same run is a plain copy of one frame of pixels, the least any presenter
// does per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/GlowFilter.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/text/FontRegistry.h"
#include "platform/render/Renderer.h"

namespace {

using namespace vorn::platform;

constexpr int W = 1920, H = 1080;

// Builds the scene once, outside the timed loop. Children are added back to front: picture, text,
// box.
std::shared_ptr<Stage> makeScene() {
  auto& reg = FontRegistry::instance();
  const char* face = "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf";
  // Registers the font only if the family is not there yet. Without the file the scene is still
  // built, so compare figures between machines only where both have it.
  if (!reg.hasFamily("Open Sans") && std::filesystem::exists(face)) reg.registerFile("Open Sans", face);

  auto stage = std::make_shared<Stage>(W, H);
  stage->setColor(0);
  auto pic = std::make_shared<BitmapData>(W, H, false, 0xFF000000);
  // Red grows with x, green with y, and blue is the low byte of x ^ y, so the picture is not one
  // flat colour. The pixel at (960, 540) is 0xFF7F7FDC: 127, 127 and 476 & 255 = 220.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      pic->pixels()[std::size_t(y) * W + x] = 0xFF000000u | std::uint32_t((x * 255 / W) << 16) |
                                              std::uint32_t((y * 255 / H) << 8) | std::uint32_t((x ^ y) & 255);
  pic->changed();
  stage->addChild(std::make_shared<Bitmap>(pic, true));

  auto text = std::make_shared<TextField>();
  text->setDefaultTextFormat(TextFormat("Open Sans", 24.0, 0xFFFFFFu, true));
  text->setAutoSize("left");
  text->setText("Checking for updates: 12 of 48 files");
  text->setX(700);
  text->setY(900);
  stage->addChild(text);

  auto box = std::make_shared<Sprite>();
  Matrix m;
  m.createGradientBox(400, 200, M_PI / 2);
  box->graphics().beginGradientFill("linear", {0x141414, 0x1D1D1D}, {1, 1}, {0, 255}, m);
  box->graphics().drawRect(0, 0, 400, 200);
  // Centres the 400 x 200 box: (1920 - 400) / 2 = 760 and (1080 - 200) / 2 = 440.
  box->setX(760);
  box->setY(440);
  box->setFilters({std::make_shared<GlowFilter>(0xFFCC33, 0.9, 6, 6, 2, 3)});
  stage->addChild(box);
  return stage;
}

void BM_renderFullHdFrame(benchmark::State& state) {
  auto stage = makeScene();
  // Renderer and frame live across iterations and the scene never changes, so the figure is for
  // repeated frames, not for a first one with fresh objects.
  Renderer renderer;
  Frame frame;
  for (auto _ : state) {
    renderer.render(*stage, frame);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}

void BM_copyFullHdFrame(benchmark::State& state) {
  // Filling both vectors here touches their memory before timing, so page faults stay out of the
  // loop. One frame is 1920 * 1080 * 4 = 8,294,400 bytes.
  std::vector<std::uint32_t> src(std::size_t(W) * H, 0xFF336699), dst(std::size_t(W) * H);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    // Without these two calls the compiler could drop a copy whose result nobody reads.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

// Both benchmarks use the same unit and 15 repetitions and report only the aggregates, so their
// medians can be compared directly.
BENCHMARK(BM_copyFullHdFrame)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_renderFullHdFrame)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
