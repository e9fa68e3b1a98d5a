// The shared bundle manager: names through the resolver, one load per name,
// parallel loads up to the limit, held bundles, failures that are not kept,
// and locks that survive unloading.
#include <gtest/gtest.h>

#include "platform/bundles/BundleManager.h"
#include "platform/testing/ScriptedHttpTransport.h"
#include "support/NetRecorder.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using Answer = vorn::platform::testing::ScriptedHttpTransport::Answer;
using Lines = std::vector<std::string>;

namespace {

// Builds a fixed address from the name and notes each question, so a test can tell how often the
// manager asked.
struct PrefixResolver : URLResolver {
  std::vector<std::string> asked;
  std::string getURLByName(const std::string& name) override {
    asked.push_back(name);
    return "http://h/vorn/" + name;
  }
};

class BundleManagerTest : public vorn::test::LoopTest {
 protected:
  // The resolver is declared last but has its value by now, since all members are initialized
  // before the constructor body runs.
  BundleManagerTest() { manager.setURLResolver(resolver); }
  // Declared before the manager and so destroyed after it, which keeps the transport there while
  // the manager lets go of its loads.
  vorn::platform::testing::ScriptedHttpTransport http;
  BundleManager manager;
  std::shared_ptr<PrefixResolver> resolver = std::make_shared<PrefixResolver>();
};

}  // namespace

TEST_F(BundleManagerTest, LoadsByNameThroughTheResolverOncePerName) {
  http.on("http://h/vorn/gui/a.swf", Answer::ok("A").after(5));
  // The answer comes at 5, so the second call finds the first load still running and gets the same
  // object back.
  auto first = manager.load("gui/a.swf");
  auto again = manager.load("gui/a.swf");
  EXPECT_EQ(first, again) << "a bundle being loaded is the same load";
  EXPECT_TRUE(manager.has("gui/a.swf"));
  EXPECT_FALSE(manager.isLoaded("gui/a.swf"));
  vorn::test::NetRecorder r(*first);
  loop.advance(5);
  EXPECT_EQ(r.log.back(), "complete");
  // The second call did not ask the resolver either; the name alone identifies the load.
  EXPECT_EQ(resolver->asked, (Lines{"gui/a.swf"}));
  EXPECT_EQ(http.requests().size(), 1u);
  ASSERT_NE(manager.get("gui/a.swf"), nullptr);
  EXPECT_EQ(manager.get("gui/a.swf")->bytes().toString(), "A");
  EXPECT_EQ(manager.get("gui/a.swf")->url(), "http://h/vorn/gui/a.swf");

  // A held bundle completes again, on a later turn, without a request.
  auto held = manager.load("gui/a.swf");
  vorn::test::NetRecorder h(*held);
  EXPECT_TRUE(h.log.empty());
  loop.advance(0);
  // There is no "open" or "progress", because nothing is transferred. The notice waits for the
  // next turn so that the caller has time to attach its listeners.
  EXPECT_EQ(h.log, (Lines{"complete"}));
  EXPECT_EQ(held->bundle()->bytes().toString(), "A");
  EXPECT_EQ(http.requests().size(), 1u);
}

TEST_F(BundleManagerTest, WithoutAResolverTheNameIsTheAddress) {
  manager.setURLResolver(nullptr);
  http.on("http://elsewhere/x.png", Answer::ok("X"));
  auto load = manager.load("http://elsewhere/x.png");
  loop.advance(0);
  EXPECT_EQ(load->state(), BundleLoad::State::Loaded);
}

TEST_F(BundleManagerTest, RunsUpToMaxParallelAndStartsTheRestInOrder) {
  manager.setMaxParallel(2);
  for (const char* n : {"a", "b", "c", "d"}) http.on(std::string("http://h/vorn/") + n, Answer::ok(n).after(10));
  std::vector<std::shared_ptr<BundleLoad>> loads;
  for (const char* n : {"a", "b", "c", "d"}) loads.push_back(manager.load(n));
  loop.advance(0);
  // All four were asked for before the loop turned, yet two requests went out. The other loads
  // exist already, in the Waiting state.
  EXPECT_EQ(http.urls(), (Lines{"http://h/vorn/a", "http://h/vorn/b"}));
  EXPECT_EQ(manager.activeLoads(), 2u);
  EXPECT_EQ(loads[2]->state(), BundleLoad::State::Waiting);
  loop.advance(10);
  // a and b finish at 10, and each free place is taken in the same turn by the next name in order.
  EXPECT_EQ(http.urls(), (Lines{"http://h/vorn/a", "http://h/vorn/b", "http://h/vorn/c", "http://h/vorn/d"}));
  loop.advance(10);
  for (auto& l : loads) EXPECT_EQ(l->state(), BundleLoad::State::Loaded);
  EXPECT_EQ(manager.loadedCount(), 4u);
  EXPECT_EQ(manager.activeLoads(), 0u);
}

TEST_F(BundleManagerTest, AFailedBundleIsNotHeldAndIsTriedAgain) {
  // The single 404 is used first, and the lasting answer serves the retry.
  http.once("http://h/vorn/a", Answer::withStatus(404));
  http.on("http://h/vorn/a", Answer::ok("A"));
  auto failed = manager.load("a");
  vorn::test::NetRecorder r(*failed);
  loop.advance(0);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].errorID, 404);
  EXPECT_FALSE(manager.has("a"));
  auto retry = manager.load("a");
  // This compares pointers. The failed load is still held here, so the new one cannot reuse its
  // address.
  EXPECT_NE(retry, failed);
  loop.advance(0);
  EXPECT_TRUE(manager.isLoaded("a"));
}

TEST_F(BundleManagerTest, LockedBundlesStayWhenOthersAreUnloaded) {
  for (const char* n : {"a", "b", "c"}) http.on(std::string("http://h/vorn/") + n, Answer::ok(n));
  manager.lock("c");  // a lock placed before the bundle is even asked for
  // The returned loads are dropped at once, so the manager has to keep them alive itself.
  for (const char* n : {"a", "b", "c"}) manager.load(n);
  // This lock comes while the bundle is still loading, the one on c before its load existed; both
  // must hold once the data is there.
  manager.lock("a");
  loop.advance(0);
  EXPECT_FALSE(manager.unload("a"));
  // Of the three bundles b alone has no lock, hence the count of 1.
  EXPECT_EQ(manager.unloadUnlocked(), 1u);
  EXPECT_TRUE(manager.isLoaded("a"));
  EXPECT_FALSE(manager.isLoaded("b"));
  EXPECT_TRUE(manager.isLoaded("c"));
  manager.unlock("a");
  EXPECT_TRUE(manager.unload("a"));
  EXPECT_FALSE(manager.has("a"));
}

TEST_F(BundleManagerTest, AManagerGoneBeforeItsLoadsEndHearsNothing) {
  http.on("http://h/vorn/a", Answer::ok("A").after(10));
  std::shared_ptr<BundleLoad> load;
  {
    // The inner scope destroys the manager with the request outstanding, while the shared pointer
    // outside keeps the load object alive.
    BundleManager shortLived;
    shortLived.setURLResolver(resolver);
    load = shortLived.load("a");
  }
  vorn::test::NetRecorder r(*load);
  // The answer was due at 10, so by 20 a transfer that was still connected would have reported to
  // the recorder.
  loop.advance(20);
  EXPECT_TRUE(r.log.empty());
  // The streamed part is evaluated when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(uncaught.empty()) << uncaught.front();
}
