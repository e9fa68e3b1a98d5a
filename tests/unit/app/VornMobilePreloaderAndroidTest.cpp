/*
 * Drives the Android entry object from splash to controller. A test decides whether ClassSpace can
 * supply the controller's class, then steps the loop and looks at what the entry did. Until the
 * controller exists, the entry refits the splash to the stage and logs package load errors.
 * Afterwards it shows, hides and reorders the splash on the events that reach the controller.
 */
#include <gtest/gtest.h>

#include "ControllerHarness.h"
#include "platform/modules/ClassSpace.h"
#include "core/Tracer.h"
#include "toolkit/GUIConfig.h"
#include "toolkit/ScaleSettings.h"

using namespace vorn;
using app::VornMobilePreloaderAndroid;

namespace {

class EntryTest : public test::ControllerHarness {
 protected:
  // The directory comes first because copy_file does not create missing parents. It throws when
  // the source picture is missing, so the test fails here and not at a later splash check.
  EntryTest() {
    std::filesystem::create_directories(dir / "app/pictures");
    std::filesystem::copy_file(std::filesystem::path(VORN_SOURCE_DIR) / "assets/pictures/splash.jpg",
                               dir / "app/pictures/splash.jpg");
  }
};

// Counts in an int held by the test, because the Tracer takes ownership of the panel. The int has
// to live as long as toTop can be called.
class RecordingPanel : public core::TracerPanel {
 public:
  explicit RecordingPanel(int& raised) : raised_(raised) {}
  void append(const std::string&) override {}
  void toTop() override { ++raised_; }

 private:
  int& raised_;
};

}  // namespace

// The number has to run to the end of the decoded string: "DP=320" gives 320, but "DP=320&L=en"
// gives nothing. Zero is also no density, so callers get an empty optional and not 0.
TEST(EntryDensityTest, DensityIsTheNumberAfterTheFirstDensityEntry) {
  struct Case {
    std::string capabilities;
    std::optional<double> dpi;
  };
  const Case cases[] = {
      {"A=t&M=Android%20Linux&DP=320", 320},
      {"A=t&DP%3D240", 240},  // the string is decoded before it is split
      {"A=t&DP=213.5", 213.5},
      {"A=t&DP=320&L=en", std::nullopt},
      {"A=t&DP=", std::nullopt},
      {"A=t&DP=abc", std::nullopt},
      {"A=t&DP=0", std::nullopt},
      {"A=t&M=x", std::nullopt},
      {"A=t&DP=%ZZ", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VornMobilePreloaderAndroid::densityFromCapabilities(c.capabilities), c.dpi) << c.capabilities;
}

TEST_F(EntryTest, SplashShowsAtOnceAndTheRootIsScaledForTheScreen) {
  platform::Application::instance().setScreenDpi(320);
  stage->setSize(2048, 1240);
  // The controller's class is not there yet: the package is still loading.
  platform::ClassSpace::instance().undefine(app::VornMobileAppAndroid::CLASS_NAME);
  entry = VornMobilePreloaderAndroid::create();
  stage->addChild(entry);
  ASSERT_TRUE(entry->splash()->bitmapData());
  EXPECT_TRUE(entry->splash()->smoothing());
  EXPECT_EQ(entry->getChildIndex(entry->splash().get()), 0);
  EXPECT_DOUBLE_EQ(toolkit::ScaleSettings::scale(), 2);
  EXPECT_DOUBLE_EQ(entry->scaleX(), 2);
  EXPECT_DOUBLE_EQ(entry->scaleY(), 2);
  // 1400 x 800 splash centred on a 1024 x 620 design surface.
  EXPECT_DOUBLE_EQ(entry->splash()->x(), (1024 - 1400) / 2.0);
  EXPECT_DOUBLE_EQ(entry->splash()->y(), (620 - 800) / 2.0);
  // 2048 x 1240 px at 320 dpi is under 7.5 inches: a phone.
  EXPECT_EQ(toolkit::GUIConfig::deviceType(), toolkit::GUIConfig::MOBILE);

  // The smaller ratio wins: 1536 / 1024 = 1.5 against 1240 / 620 = 2. The height now spans 1240 /
  // 1.5 = 826.67 design units, so the splash's y goes from -90 to about 13.33.
  stage->setSize(1536, 1240);
  EXPECT_DOUBLE_EQ(toolkit::ScaleSettings::scale(), 1.5);
  EXPECT_DOUBLE_EQ(entry->splash()->x(), (1024 - 1400) / 2.0);
  EXPECT_DOUBLE_EQ(entry->splash()->y(), (1240 / 1.5 - 800) / 2.0);

  loop.stepFrames(3);
  EXPECT_FALSE(entry->controller());
  entry->packageLoadError("Error #2035");
  EXPECT_TRUE(logged("preloader.ioErrorError #2035"));

  // The package is in: the controller comes, and watching stops.
  platform::ClassSpace::instance().define(app::VornMobileAppAndroid::CLASS_NAME,
                                          [this] { return std::make_shared<test::TestController>(*this); });
  loop.stepFrame();
  ASSERT_TRUE(entry->controller());
  EXPECT_TRUE(logged("startup"));
  EXPECT_EQ(entry->getChildIndex(entry->controller().get()), entry->numChildren() - 1);
  const double x = entry->splash()->x();
  stage->setSize(2048, 1240);
  EXPECT_DOUBLE_EQ(entry->splash()->x(), x);
  // The earlier load error left the same text in the console, so it has to go before the check
  // that a late one logs nothing.
  console.clear();
  entry->packageLoadError("late");
  EXPECT_FALSE(logged("preloader.ioError"));
}

TEST_F(EntryTest, SplashFollowsTheControllersRequests) {
  int raised = 0;
  // Installed before the entry starts, so that raises during the start are counted too and form
  // the base for the later comparison.
  core::Tracer::initWithPanel(std::make_unique<RecordingPanel>(raised));
  packageConfig(false);  // no font module: the controller hides the splash at once
  startEntry();
  ASSERT_TRUE(entry->controller());
  EXPECT_FALSE(entry->splash()->visible());
  const int raisedAtStart = raised;
  EXPECT_GE(raisedAtStart, 1);

  auto& splash = *entry->splash();
  // Dimmed first, so that the check for alpha 1 proves the request restores it.
  splash.setAlpha(0.3);
  // Sent from below, they bubble up to the controller.
  app().mainContainer()->dispatchEvent(platform::Event("showSplashOnTop", true));
  EXPECT_TRUE(splash.visible());
  EXPECT_DOUBLE_EQ(splash.alpha(), 1);
  EXPECT_EQ(entry->getChildIndex(&splash), entry->numChildren() - 1);
  EXPECT_EQ(raised, raisedAtStart + 1);

  splash.setVisible(false);
  app().dispatchEvent(platform::Event("showSplash"));
  EXPECT_TRUE(splash.visible());
  EXPECT_EQ(entry->getChildIndex(&splash), 0);
  app().dispatchEvent(platform::Event("hideSplash"));
  EXPECT_FALSE(splash.visible());
}

TEST_F(EntryTest, AControllerThatCannotBeCreatedLeavesTheSplash) {
  // Drops any earlier factory, so that the throwing one is what the entry runs.
  platform::ClassSpace::instance().undefine(app::VornMobileAppAndroid::CLASS_NAME);
  platform::ClassSpace::instance().define(app::VornMobileAppAndroid::CLASS_NAME,
                                          []() -> std::shared_ptr<platform::Object> { throw std::runtime_error("no"); });
  startEntry();
  EXPECT_FALSE(entry->controller());
  EXPECT_TRUE(entry->splash()->visible());
  EXPECT_TRUE(logged("the controller VornMobileAppAndroid could not be created"));
}
