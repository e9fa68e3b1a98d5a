/*
 * Checks the one-time start of the game service from the launcher's settings. init passes the id
 * and secret to ORVService, asks the native side whether it is supported, and keeps that answer as
 * inited. All of this is static, so it has to be reset before another start can be observed.
 */
#include <gtest/gtest.h>

#include "bridges/orvs/ORVSInitiator.h"
#include "bridges/orvs/ORVService.h"
#include "core/LauncherContext.h"
#include "support/NativeScript.h"
#include "support/TestSupport.h"

using namespace vorn;
using bridges::orvs::ORVService;
using bridges::orvs::ORVSInitiator;

namespace {

class ORVSInitiatorTest : public test::LoopTest {
 protected:
  ~ORVSInitiatorTest() override { ORVSInitiator::resetForTesting(); }
  core::LauncherContext settings = context(92, "Tz4pLm8QwX2nRv6BkY9cHs3JdF7gNa5E");

  static core::LauncherContext context(int id, const char* secret) {
    core::LauncherContext c;
    c.gameServiceId = id;
    c.gameServiceSecret = core::Secret(secret);
    return c;
  }
};

}  // namespace

TEST_F(ORVSInitiatorTest, InitedIsTheServicesAnswerToIsSupported) {
  struct Case {
    nlohmann::json answer;
    bool inited;
  };
  // Only a boolean true counts.
  const Case cases[] = {{true, true}, {false, false}, {nullptr, false}, {"true", false}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.dump());
    // init acts once until it is reset; without this, later rows would still see the first row's
    // answer.
    ORVSInitiator::resetForTesting();
    test::NativeScript service(ORVService::EXTENSION_ID);
    service.answer("ORVS_isSupported", c.answer);
    ORVSInitiator::init(settings);
    EXPECT_EQ(ORVSInitiator::inited(), c.inited);
    EXPECT_EQ(service.texts(), (std::vector<std::string>{R"(ORVS_ServiceInit([92,"Tz4pLm8QwX2nRv6BkY9cHs3JdF7gNa5E","{}"]))",
                                                          "ORVS_isSupported([])"}));
  }
  EXPECT_FALSE(console.contains("Tz4pLm8Q"));
}

TEST_F(ORVSInitiatorTest, OnceARunWhateverTheSecondCallBrings) {
  test::NativeScript service(ORVService::EXTENSION_ID);
  service.answer("ORVS_isSupported", true);
  ORVSInitiator::init(settings);
  // The second id is dropped: appId stays 92 and no further native call or context is made.
  ORVSInitiator::init(context(7, "other"));
  EXPECT_EQ(ORVSInitiator::appId(), 92);
  EXPECT_EQ(service.callsOf("ORVS_ServiceInit").size(), 1u);
  EXPECT_EQ(service.contextsMade(), 1);
}

// No NativeScript is created here, so no context can be made. ORVService still counts as
// initialised, which means that flag alone does not show that calls will reach a native side.
TEST_F(ORVSInitiatorTest, WithoutTheServiceOnTheDeviceNothingIsInited) {
  ORVSInitiator::init(settings);
  EXPECT_FALSE(ORVSInitiator::inited());
  EXPECT_FALSE(ORVService::extensionContext());
  EXPECT_TRUE(ORVService::initialised());
  EXPECT_TRUE(console.contains("the game service is not present on this device"));
  EXPECT_FALSE(console.contains("Tz4pLm8Q"));
}
