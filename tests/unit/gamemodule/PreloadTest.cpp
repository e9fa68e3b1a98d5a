// The interface preload: downloaded bundles marked for preloading are loaded
// through the shared bundle manager and locked there; a failed one counts as
// loaded; the count is the progress of stage C.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gamemodule/PreloadGuiCommand.h"
#include "gamemodule/PreloadedResources.h"
#include "platform/bundles/BundleManager.h"
#include "platform/events/ProgressEvent.h"
#include "unit/resources/ResourceTestSupport.h"

using namespace vorn;
using gamemodule::PreloadedResources;
using gamemodule::PreloadGuiCommand;
using Counts = std::vector<std::pair<double, double>>;

namespace {

// Three preload bundles of the Android lists, a picture that is not one, and
// a preload bundle that was never downloaded.
constexpr const char* kCharsheet = "lib/graphics/gui/new_gui_swf/charsheet.swf";
constexpr const char* kHud = "lib/graphics/gui/new_gui_swf/hud.swf";
constexpr const char* kBlocks = "lib/graphics/gui/swf/blocks.swf";
constexpr const char* kSound = "lib/sounds/click.mp3";
constexpr const char* kTabs = "lib/graphics/gui/new_gui_swf/tabs.swf";

class PreloadTest : public test::ResourceTest {
 protected:
  PreloadTest() {
    PreloadedResources::resetForTesting();
    counts_ = PreloadedResources::instance().listen<platform::ProgressEvent>(
        platform::ProgressEvent::PROGRESS,
        [this](platform::ProgressEvent& e) { sent.emplace_back(e.bytesLoaded, e.bytesTotal); });
  }
  ~PreloadTest() override { PreloadedResources::resetForTesting(); }

  // The map of the five; stored: the names downloaded (with their files,
  // except those in missingFiles).
  void makeMap(const std::vector<std::string>& stored, const std::vector<std::string>& missingFiles = {}) {
    std::string map = "{";
    for (const char* name : {kCharsheet, kHud, kBlocks, kSound, kTabs}) {
      if (map.size() > 1) map += ",";
      map += std::string("\"") + name + "\": {\"name\": \"" + name + ".stored\", \"size\": 4}";
    }
    map += "}";
    rewriter = resources::URLRewriter::fromText(map, "https://vornzone.example/vorn/", settings);
    rewriter->prepare(0);
    resources::URLRewriter::instance = rewriter;
    platform::BundleManager::instance().setURLResolver(rewriter);
    context->urlRewriter = rewriter;
    for (const auto& name : stored) {
      if (std::find(missingFiles.begin(), missingFiles.end(), name) == missingFiles.end())
        test::writeFile(storage(name + ".stored"), "data");
      rewriter->downloadedRegistry()->set(name, {{"name", name + ".stored"}});
    }
  }

  void settle() {
    for (int i = 0; i < 50; ++i) loop.advance(1);
  }

  std::shared_ptr<resources::URLRewriter> rewriter;
  std::shared_ptr<core::PreloadContext> context = newRecord();
  Counts sent;  // what PreloadedResources sent

 private:
  platform::ListenerHandle counts_;
};

}  // namespace

TEST_F(PreloadTest, ThreeBundlesOfWhichOneFailsCountOneTwoThreeAndThePreloadCompletes) {
  // The hud is recorded, but its file is gone: its load fails.
  makeMap({kCharsheet, kHud, kBlocks, kSound}, {kHud});
  auto command = std::make_shared<PreloadGuiCommand>(context);
  Counts passedOn;
  auto h = command->listen<platform::ProgressEvent>(
      platform::ProgressEvent::PROGRESS, [&](platform::ProgressEvent& e) {
        passedOn.emplace_back(e.bytesLoaded, e.bytesTotal);
        EXPECT_DOUBLE_EQ(command->progress(), e.bytesLoaded / e.bytesTotal);
      });
  int starts = 0;
  auto s = command->listen(PreloadGuiCommand::START, [&](platform::Event&) { ++starts; });
  command->execute();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(command->state(), platform::AsyncCommand::State::Running);
  EXPECT_DOUBLE_EQ(command->progress(), 0);
  settle();

  ASSERT_EQ(command->state(), platform::AsyncCommand::State::Completed);
  EXPECT_EQ(passedOn, (Counts{{1, 3}, {2, 3}, {3, 3}}));
  EXPECT_DOUBLE_EQ(command->progress(), 1);
  EXPECT_TRUE(console.contains("PreloadedResources.loader_error"));
  auto& manager = platform::BundleManager::instance();
  for (const char* name : {kCharsheet, kHud, kBlocks}) EXPECT_TRUE(manager.isLocked(name)) << name;
  EXPECT_TRUE(manager.isLoaded(kCharsheet));
  EXPECT_TRUE(manager.isLoaded(kBlocks));
  EXPECT_FALSE(manager.isLoaded(kHud));
  // Not marked for preloading, or not downloaded: not touched.
  EXPECT_FALSE(manager.has(kSound));
  EXPECT_FALSE(manager.has(kTabs));
  EXPECT_FALSE(manager.isLocked(kTabs));
}

TEST_F(PreloadTest, WithNothingToLoadThePreloadCompletesAtOnceWithProgressOne) {
  struct Case {
    const char* name;
    std::vector<std::string> stored;
  };
  const Case cases[] = {{"nothing downloaded", {}}, {"only a bundle that is no preload bundle", {kSound}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PreloadedResources::resetForTesting();
    platform::BundleManager::instance().reset();
    makeMap(c.stored);
    auto command = std::make_shared<PreloadGuiCommand>(context);
    command->execute();
    EXPECT_EQ(command->state(), platform::AsyncCommand::State::Completed);
    EXPECT_DOUBLE_EQ(command->progress(), 1);
    EXPECT_EQ(PreloadedResources::instance().total(), 0u);
  }
}

TEST_F(PreloadTest, NamesNotDownloadedOrAlreadyHeldStartNothingButStillSendProgress) {
  makeMap({kCharsheet});
  auto& manager = platform::BundleManager::instance();
  auto earlier = manager.load(kCharsheet);  // the game asked for it before
  settle();
  ASSERT_TRUE(manager.isLoaded(kCharsheet));

  PreloadedResources::add("lib/graphics/icons/avatars/male/m_01.png");
  PreloadedResources::add(kTabs);
  PreloadedResources::add(kCharsheet);
  settle();
  EXPECT_EQ(sent, (Counts{{0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(PreloadedResources::instance().total(), 0u);
  EXPECT_TRUE(manager.isLocked(kCharsheet)) << "held bundles are locked again";
  EXPECT_FALSE(manager.isLocked(kTabs));
}

TEST_F(PreloadTest, LoadsStartedBeforeAClearAreNotCountedInTheFreshCountAndKeepTheirLocks) {
  makeMap({kCharsheet, kHud, kBlocks});
  PreloadedResources::add(kCharsheet);
  PreloadedResources::add(kHud);
  ASSERT_EQ(PreloadedResources::instance().total(), 2u);
  PreloadedResources::clear();
  EXPECT_EQ(PreloadedResources::instance().total(), 0u);
  EXPECT_DOUBLE_EQ(PreloadedResources::instance().progress(), 1);

  PreloadedResources::add(kBlocks);
  sent.clear();
  settle();
  // Only the fresh count's own load moved it; the two earlier ones ended
  // without running it past its total.
  EXPECT_EQ(sent, (Counts{{1, 1}}));
  EXPECT_EQ(PreloadedResources::instance().loaded(), 1u);
  EXPECT_DOUBLE_EQ(PreloadedResources::instance().progress(), 1);
  EXPECT_EQ(std::count_if(console.lines().begin(), console.lines().end(),
                          [](const std::string& l) { return l.find("not counted") != std::string::npos; }),
            2);
  auto& manager = platform::BundleManager::instance();
  for (const char* name : {kCharsheet, kHud, kBlocks}) {
    EXPECT_TRUE(manager.isLocked(name)) << name;
    EXPECT_TRUE(manager.isLoaded(name)) << name;
  }
}
