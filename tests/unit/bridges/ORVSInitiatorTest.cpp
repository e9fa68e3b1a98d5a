#include <gtest/gtest.h>

#include "bridges/orvs/ORVSInitiator.h"
#include "core/LauncherContext.h"
#include "platform/native/ExtensionContext.h"
#include "support/TestSupport.h"

using namespace vorn;
using bridges::orvs::ORVSInitiator;

namespace {

class RecordingHalf : public platform::NativeHalf {
 public:
  explicit RecordingHalf(std::vector<std::string>& calls) : calls_(calls) {}
  nlohmann::json call(const std::string& name, const std::vector<nlohmann::json>&) override {
    calls_.push_back(name);
    return nullptr;
  }

 private:
  std::vector<std::string>& calls_;
};

class ORVSInitiatorTest : public test::LoopTest {
 protected:
  ~ORVSInitiatorTest() override {
    ORVSInitiator::resetForTesting();
    platform::ExtensionContext::unregisterNativeHalf(ORVSInitiator::EXTENSION_ID);
  }
  std::vector<std::string> calls;
  core::LauncherContext settings{.gameServiceId = 92, .gameServiceSecret = core::Secret("Tz4pLm8QwX2nRv6BkY9cHs3JdF7gNa5E")};
};

}  // namespace

TEST_F(ORVSInitiatorTest, WithoutTheServiceOnTheDeviceNothingIsInited) {
  ORVSInitiator::init(settings);
  EXPECT_FALSE(ORVSInitiator::inited());
  EXPECT_FALSE(ORVSInitiator::extensionContext());
  EXPECT_TRUE(console.contains("the game service is not present on this device"));
  EXPECT_FALSE(console.contains("Tz4pLm8Q"));
}

TEST_F(ORVSInitiatorTest, TheContextOpensButTheServiceCountsAsNotRunningYet) {
  platform::ExtensionContext::registerNativeHalf(ORVSInitiator::EXTENSION_ID,
                                                 [this] { return std::make_unique<RecordingHalf>(calls); });
  ORVSInitiator::init(settings);
  auto context = ORVSInitiator::extensionContext();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->extensionId(), "ru.larvo.games.ORVService");
  EXPECT_FALSE(ORVSInitiator::inited());
  EXPECT_TRUE(calls.empty());
  // Once per run.
  ORVSInitiator::init(settings);
  EXPECT_EQ(ORVSInitiator::extensionContext(), context);
  EXPECT_EQ(ORVSInitiator::appId(), 92);
  EXPECT_FALSE(console.contains("Tz4pLm8Q"));
}
