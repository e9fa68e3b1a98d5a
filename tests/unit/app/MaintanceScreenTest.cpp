/*
 * Puts the maintenance screen on a Stage and checks when its picture is decoded and where it
 * lands. The picture must lie in the application directory and the scale must be set first,
 * because adding the screen to the stage is what loads the picture.
 */
#include <gtest/gtest.h>

#include "platform/display/Stage.h"
#include "platform/fs/FileSystem.h"
#include "app/MaintanceScreen.h"
#include "support/TestSupport.h"
#include "toolkit/ScaleSettings.h"

using namespace vorn;

TEST(MaintanceScreenTest, ErrorPictureCentredAcrossTwentyUnitsFromTheTop) {
  platform::testing::ManualLoop loop;
  test::TempDir dir;
  std::filesystem::create_directories(dir / "pictures");
  std::filesystem::copy_file(std::filesystem::path(VORN_SOURCE_DIR) / "assets/pictures/error.jpg",
                             dir / "pictures/error.jpg");
  platform::FileSystem::setApplicationDirectory(dir.path());
  toolkit::ScaleSettings::init(2480, 1240, 320, "Android Linux");

  auto stage = std::make_shared<platform::Stage>(2480, 1240);
  auto screen = std::make_shared<app::MaintanceScreen>();
  EXPECT_FALSE(screen->picture());  // nothing is decoded before it is shown
  stage->addChild(screen);
  ASSERT_TRUE(screen->picture());
  EXPECT_TRUE(screen->picture()->smoothing());
  EXPECT_EQ(screen->picture()->width(), 1024);
  // 2480 halved is 1240; less the picture's 1024 that leaves 216, so x is 108.
  EXPECT_DOUBLE_EQ(screen->x(), (2480 / 2.0 - 1024) / 2);
  EXPECT_DOUBLE_EQ(screen->y(), 20);
  EXPECT_EQ(screen->numChildren(), 1);
  toolkit::ScaleSettings::resetForTesting();
}
