// The Android controller's stage B pieces are the real resource map and
// string file stages, bound to the run's record.
#include <gtest/gtest.h>

#include "resources/commands/LoadAndParseLocaleCommand.h"
#include "resources/commands/LoadAndParseRewriterCommand.h"
#include "app/VornMobileAppAndroid.h"
#include "unit/resources/ResourceTestSupport.h"

using namespace vorn;

namespace {

class ExposedAndroidController : public app::VornMobileAppAndroid {
 public:
  using VornMobileAppAndroid::createLocaleCommand;
  using VornMobileAppAndroid::createRewriterCommand;
  // Stage A makes the record; here it is made directly.
  void makeRecord() { _preloadContext = std::make_shared<core::PreloadContext>(); }
};

class AndroidResourceStagesTest : public test::ResourceTest {};

}  // namespace

TEST_F(AndroidResourceStagesTest, StageBRunsTheRealMapAndStringStagesOnTheRunsRecord) {
  auto app = std::make_shared<ExposedAndroidController>();
  app->makeRecord();
  ASSERT_TRUE(app->preloadContext());
  auto rewriter = std::dynamic_pointer_cast<resources::LoadAndParseRewriterCommand>(app->createRewriterCommand());
  auto strings = std::dynamic_pointer_cast<resources::LoadAndParseLocaleCommand>(app->createLocaleCommand());
  ASSERT_TRUE(rewriter);
  ASSERT_TRUE(strings);
  EXPECT_EQ(rewriter->context(), app->preloadContext());
  EXPECT_EQ(strings->context(), app->preloadContext());
}
