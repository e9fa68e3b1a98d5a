#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bundles/BundleManager.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Stage.h"
#include "platform/render/Frame.h"
#include "platform/render/Renderer.h"
#include "platform/testing/ScriptedHttpTransport.h"
#include "support/TestSupport.h"
#include "toolkit/GUIConfig.h"
#include "toolkit/utils/FillBackground.h"

using namespace vorn::platform;
using vorn::toolkit::FillBackground;
using vorn::toolkit::GUIConfig;
using Answer = vorn::platform::testing::ScriptedHttpTransport::Answer;

namespace {

// Counts the displayables it takes from its bundles.
class CountingFill : public FillBackground {
 public:
  int taken = 0;
  int draws = 0;
  explicit CountingFill(BundleManager& bundles) : FillBackground(bundles) {
    handle_ = listen("draw", [this](Event&) { ++draws; });
  }

 protected:
  std::shared_ptr<DisplayObject> getDisplayable(const std::string& name) override {
    ++taken;
    return FillBackground::getDisplayable(name);
  }

 private:
  ListenerHandle handle_;
};

// Resource names resolve below a content folder, as the resource map
// resolves them.
struct ContentResolver : URLResolver {
  std::string getURLByName(const std::string& name) override { return "http://cdn/content/" + name; }
};

class FillBackgroundTest : public vorn::test::LoopTest {
 protected:
  FillBackgroundTest() {
    reset();
    bundles.setURLResolver(std::make_shared<ContentResolver>());
    http.setFallback(Answer::ok(jpg()));
  }
  static std::string jpg() {
    return vorn::test::readFile(std::string(VORN_SOURCE_DIR) + "/tests/fixtures/display/red-blue-16x8.jpg");
  }
  ~FillBackgroundTest() override { reset(); }
  static void reset() {
    FillBackground::clearCacheForTesting();
    GUIConfig::resetForTesting();
  }
  std::shared_ptr<CountingFill> make(const std::string& mode) {
    auto f = std::make_shared<CountingFill>(bundles);
    f->setMod(mode);
    return f;
  }
  // Joins the stage and lets the bundle arrive.
  void show(const std::shared_ptr<CountingFill>& f) {
    stage->addChild(f);
    loop.advance(0);
  }

  vorn::platform::testing::ScriptedHttpTransport http;
  BundleManager bundles;
  std::shared_ptr<Stage> stage = std::make_shared<Stage>(200, 200);
};

}  // namespace

TEST_F(FillBackgroundTest, ModesAndTheirTextureFiles) {
  std::map<std::string, std::string> files{
      {"default", "lib/graphics/gui/new_gui/backs/bg_tex.jpg"},
      {"gray", "lib/graphics/gui/new_gui/backs/bg2_tex.jpg"},
      {"gray2", "lib/graphics/gui/new_gui/zone/bg_tex_popups_zone.jpg"},
      {"snow", "lib/graphics/gui/new_gui/backs/bg_snow_tex.jpg"},
      {"camo", "lib/graphics/gui/new_gui/backs/bubble_bg.jpg"},
  };
  for (const auto& [mode, file] : files) EXPECT_EQ(FillBackground::textureFile(mode), file);
  EXPECT_THROW(FillBackground::textureFile("plaid"), std::out_of_range);

  auto f = make("camo");
  EXPECT_THROW(f->setMod("plaid"), std::invalid_argument);
  EXPECT_EQ(f->mod(), "camo");  // the mode it had stays

  show(f);
  EXPECT_EQ(http.urls(), (std::vector<std::string>{"http://cdn/content/lib/graphics/gui/new_gui/backs/bubble_bg.jpg"}));
  EXPECT_TRUE(f->drawn());
}

TEST_F(FillBackgroundTest, TextureIsCopiedOncePerModeAndShared) {
  auto first = make("snow");
  auto second = make("snow");
  show(first);
  EXPECT_TRUE(first->drawn());
  EXPECT_EQ(first->taken, 1);
  auto cached = FillBackground::cachedTexture("snow");
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->width(), 16);

  // The bundle is held: the second control draws as it joins.
  stage->addChild(second);
  EXPECT_TRUE(second->drawn());
  EXPECT_EQ(second->taken, 0);  // drew from the cached copy
  EXPECT_EQ(http.requests().size(), 1u);  // the bundle was loaded once
  ASSERT_FALSE(second->graphics().items().empty());
  EXPECT_EQ(second->graphics().items()[0].fill.bitmap, cached);

  // Another mode is a texture of its own; clearing keeps the cache.
  auto gray = make("gray");
  show(gray);
  EXPECT_EQ(gray->taken, 1);
  stage->removeChild(first);
  EXPECT_FALSE(first->drawn());
  EXPECT_TRUE(first->graphics().empty());
  EXPECT_EQ(FillBackground::cachedTexture("snow"), cached);
  EXPECT_FALSE(cached->disposed());
}

TEST_F(FillBackgroundTest, DrawsOnlyOnceTheBundleHasArrived) {
  http.setFallback(Answer::ok(jpg()).after(5));
  auto f = make("default");
  stage->addChild(f);
  loop.advance(4);
  EXPECT_FALSE(f->drawn());
  loop.advance(1);
  EXPECT_TRUE(f->drawn());
  EXPECT_EQ(f->draws, 1);

  // A bundle that arrives after the control left draws nothing, nor does
  // one that arrives after the control was invalidated and left.
  auto late = make("camo");
  stage->addChild(late);
  stage->removeChild(late);
  loop.advance(5);
  EXPECT_FALSE(late->drawn());
  EXPECT_EQ(late->draws, 0);
  EXPECT_TRUE(bundles.isLoaded(FillBackground::textureFile("camo")));  // the bundle itself is kept

  // Two controls waiting for one bundle share its load and both draw.
  auto a = make("gray2");
  auto b = make("gray2");
  stage->addChild(a);
  stage->addChild(b);
  loop.advance(5);
  EXPECT_TRUE(a->drawn());
  EXPECT_TRUE(b->drawn());
  EXPECT_EQ(http.count("http://cdn/content/" + FillBackground::textureFile("gray2")), 1u);
}

TEST_F(FillBackgroundTest, FailedBundleLeavesTheControlUndrawn) {
  http.setFallback(Answer::withStatus(404, "Not Found"));
  auto f = make("gray2");
  show(f);
  EXPECT_FALSE(f->drawn());
  EXPECT_TRUE(console.contains("ResourceContainer: bundle not loaded:"));
  EXPECT_TRUE(console.contains(FillBackground::textureFile("gray2")));
  EXPECT_EQ(FillBackground::cachedTexture("gray2"), nullptr);

  // Drawing again tries the bundle again: a failed one is not kept.
  http.setFallback(Answer::ok(jpg()));
  f->invalidate();
  loop.advance(0);
  EXPECT_TRUE(f->drawn());
}

TEST_F(FillBackgroundTest, SettersRedrawOnlyOnChange) {
  auto f = make("default");
  show(f);
  ASSERT_EQ(f->draws, 1);
  f->setWidth(100);  // the current value
  f->setHeight(100.9);  // 100 after the fraction is dropped
  f->setBorder(true);
  f->setMod("default");
  EXPECT_EQ(f->draws, 1);
  f->setWidth(150.7);
  EXPECT_EQ(f->width(), 150);
  EXPECT_EQ(f->draws, 2);
  f->setFillPoint(Point{3, 4});
  f->setFillPoint(Point{3, 4});
  EXPECT_EQ(f->draws, 3);
  EXPECT_EQ(f->graphics().bounds(), (Rectangle{0, 0, 150, 100}));
}

TEST_F(FillBackgroundTest, FillTransformBorderAndSmoothing) {
  GUIConfig::setIsTouchDevice(true);
  auto f = make("default");
  f->setFillPoint(Point{5, 7});
  f->setBorderColor(0x00FF00);
  show(f);
  const auto& items = f->graphics().items();
  ASSERT_EQ(items.size(), 2u);
  const auto& fill = items[0].fill;
  EXPECT_EQ(fill.kind, FillKind::Bitmap);
  EXPECT_TRUE(fill.repeat);
  EXPECT_TRUE(fill.smooth);
  EXPECT_EQ(fill.matrix, (Matrix{1, 0, 0, 1, -5, 7}));  // x negated, y not
  EXPECT_EQ(items[1].fill.color, 0x00FF00u);
  EXPECT_EQ(items[1].fill.alpha, 0.1);
  EXPECT_EQ(f->blendMode(), BlendMode::Layer);

  // The texture repeats: 16 units on, the same colours come back.
  Frame frame(200, 200);
  Renderer().renderObject(*f, Matrix(), frame);
  std::uint32_t a = frame.pixel(2, 50), b = frame.pixel(18, 50);
  for (int s : {16, 8, 0}) EXPECT_NEAR(int((a >> s) & 255), int((b >> s) & 255), 12);

  f->setBorder(false);
  EXPECT_EQ(f->graphics().items().size(), 1u);
  GUIConfig::setIsTouchDevice(false);
  f->setWidth(120);
  EXPECT_FALSE(f->graphics().items()[0].fill.smooth);
}

TEST_F(FillBackgroundTest, OverlayGradient) {
  auto f = make("snow");
  f->setHeight(300);
  f->setGradient(true);
  show(f);
  auto g = f->gradientShape();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->parent(), f.get());
  EXPECT_EQ(g->blendMode(), BlendMode::Overlay);
  const auto& fill = g->graphics().items().at(0).fill;
  EXPECT_EQ(fill.colors, (std::vector<std::uint32_t>{0xFFFFFF, 0x606060, 0x606060, 0xFFFFFF}));
  EXPECT_EQ(fill.alphas, (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
  ASSERT_EQ(fill.ratios.size(), 4u);
  EXPECT_DOUBLE_EQ(fill.ratios[1], 85);  // 100 units of 300
  EXPECT_DOUBLE_EQ(fill.ratios[2], 170);
  EXPECT_EQ(g->graphics().bounds(), (Rectangle{0, 1, 100, 299}));

  // Short boxes: the grey stops meet in the middle instead of crossing.
  f->setHeight(120);
  auto shortOne = f->gradientShape();
  ASSERT_NE(shortOne, nullptr);
  EXPECT_NE(shortOne, g);
  EXPECT_EQ(g->parent(), nullptr);  // the old one was removed
  const auto& r = shortOne->graphics().items().at(0).fill.ratios;
  EXPECT_DOUBLE_EQ(r[1], 127.5);
  EXPECT_DOUBLE_EQ(r[2], 127.5);

  stage->removeChild(f);
  EXPECT_EQ(f->gradientShape(), nullptr);
  EXPECT_EQ(f->numChildren(), 0);
}
