// The wait-and-retry of stage B after its map or string file failed.
#include <gtest/gtest.h>

#include "resources/commands/ResourceMapRecovery.h"
#include "unit/resources/ResourceTestSupport.h"

using namespace vorn::resources;
using vorn::platform::Event;

namespace {

// Drives one recovery object through failures on the test loop's clock, which moves only when a
// test advances it. The fixture counts RETRY events and stores the status text current at each
// CHANGE. The tests use these records to check the doubling waits, the countdown text, and how
// skipping or cancelling ends a wait.
class ResourceMapRecoveryTest : public vorn::test::ResourceTest {
 protected:
  ResourceMapRecoveryTest() {
    handles.push_back(recovery.listen(ResourceMapRecovery::RETRY, [this](Event&) { ++retries; }));
    handles.push_back(recovery.listen(ResourceMapRecovery::CHANGE, [this](Event&) { texts.push_back(recovery.statusText()); }));
  }
  ResourceMapRecovery recovery;
  int retries = 0;
  std::vector<std::string> texts;
  // Declared last, so destroyed first, while the recovery and the records the callbacks write to
  // still exist.
  std::vector<vorn::platform::ListenerHandle> handles;
};

}  // namespace

TEST_F(ResourceMapRecoveryTest, WaitsLongerAfterEachFailureUpToAMinute) {
  const std::int64_t expected[] = {5000, 10000, 20000, 40000, 60000, 60000};
  for (std::int64_t wait : expected) {
    SCOPED_TRACE(wait);
    recovery.stageFailed("rewriterMobile.js not loaded from server");
    EXPECT_EQ(recovery.delayMs(), wait);
    // Stopping one millisecond short and then adding it pins the retry to the exact end of the
    // wait.
    loop.advance(wait - 1);
    EXPECT_EQ(retries, 0);
    EXPECT_TRUE(recovery.waiting());
    loop.advance(1);
    EXPECT_EQ(retries, 1);
    EXPECT_FALSE(recovery.waiting());
    // Each round expects its own single retry, so the count starts again from zero.
    retries = 0;
  }
  EXPECT_TRUE(console.contains("ResourceMapRecovery: the resources stage failed (rewriterMobile.js not loaded from server)"));
  recovery.stageCompleted();
  recovery.stageFailed("again");
  EXPECT_EQ(recovery.delayMs(), 5000) << "a success starts the waits over";
}

TEST_F(ResourceMapRecoveryTest, TheStatusLineCountsDownTheSeconds) {
  recovery.stageFailed("x");
  loop.advance(5000);
  // One text per second, 5 down to 1: the first comes with the failure itself, and the retry at
  // 5000 ms adds none.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts.front(), "Нет связи с сервером игры. Повторим через 5 с");
  EXPECT_EQ(texts.back(), "Нет связи с сервером игры. Повторим через 1 с");
  vorn::locale::Locale::mergeLocaleFile(R"({"resource_map_retry_text": "Retry in %1 s"})");
  recovery.stageFailed("x");
  // No success came between, so this second failure waits 10000 ms.
  EXPECT_EQ(recovery.statusText(), "Retry in 10 s");
}

TEST_F(ResourceMapRecoveryTest, RetryNowSkipsTheWaitAndCancelEndsItQuietly) {
  recovery.stageFailed("x");
  loop.advance(1000);
  recovery.retryNow();
  EXPECT_EQ(retries, 1);
  loop.advance(60000);
  EXPECT_EQ(retries, 1) << "the skipped wait does not fire later";
  recovery.retryNow();
  EXPECT_EQ(retries, 1) << "nothing to skip while not waiting";
  recovery.stageFailed("x");
  recovery.cancel();
  // Well past the 10000 ms wait of this second failure, so an uncancelled retry would have shown.
  loop.advance(60000);
  EXPECT_EQ(retries, 1);
}
