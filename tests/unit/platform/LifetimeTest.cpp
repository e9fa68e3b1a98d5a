/*
 * Checks the two helpers that keep callbacks from outliving what they use: weak handles and bound
 * calls that go dead with their owner, and groups that drop all their listener registrations
 * together. Each test ends one side early and then uses the other.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/events/ListenerGroup.h"
#include "platform/events/ProgressEvent.h"
#include "platform/events/WeakFactory.h"

using namespace vorn::platform;

namespace {

struct Owner {
  int calls = 0;
  void hit(int by) { calls += by; }
  // Declared last, so it is destroyed before the members a bound call would touch.
  WeakFactory<Owner> weak{this};
};

}  // namespace

TEST(WeakFactory, HandlesReadNullOnceTheOwnerDiedAndBoundCallsDoNothing) {
  auto owner = std::make_unique<Owner>();
  auto ref = owner->weak.weak();
  // The factory supplies the owner as first argument; the caller passes only the rest.
  auto call = owner->weak.bind([](Owner* o, int by) { o->hit(by); });
  call(2);
  EXPECT_EQ(ref.get(), owner.get());
  EXPECT_EQ(owner->calls, 2);
  owner.reset();
  EXPECT_FALSE(ref);
  call(5);  // would touch freed memory without the factory (ASan says so)
}

TEST(WeakFactory, InvalidateDropsTheHandlesGivenOutSoFarOnly) {
  Owner owner;
  auto before = owner.weak.weak();
  auto oldCall = owner.weak.bind([](Owner* o) { o->hit(1); });
  // Cuts off earlier handles and calls while the owner lives on; later ones work normally.
  owner.weak.invalidate();
  auto after = owner.weak.weak();
  oldCall();
  EXPECT_FALSE(before);
  EXPECT_EQ(after.get(), &owner);
  EXPECT_EQ(owner.calls, 0);
  owner.weak.bind([](Owner* o) { o->hit(1); })();
  EXPECT_EQ(owner.calls, 1);
}

TEST(ListenerGroup, DropsEveryRegistrationAtOnceByResetOrByDying) {
  EventDispatcher d;
  int plain = 0;
  // Empty until the typed listener has run, which a plain 0 could not show.
  std::optional<double> loaded;
  {
    ListenerGroup group;
    group.listen(d, "x", [&](Event&) { ++plain; });
    group.listen<ProgressEvent>(d, "progress", [&](ProgressEvent& e) { loaded = e.bytesLoaded; });
    d.dispatchEvent(Event("x"));
    d.dispatchEvent(ProgressEvent("progress", 3, 9));
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(loaded, 3);
    group.reset();
    EXPECT_TRUE(group.empty());
    d.dispatchEvent(Event("x"));
    EXPECT_EQ(plain, 1);
    // A group can be filled again after reset(); this registration ends with the scope.
    group.listen(d, "x", [&](Event&) { ++plain; });
  }
  d.dispatchEvent(Event("x"));
  EXPECT_EQ(plain, 1);
  EXPECT_FALSE(d.hasEventListener("x"));
  EXPECT_FALSE(d.hasEventListener("progress"));
}

TEST(ListenerGroup, OutlivingItsDispatcherIsHarmless) {
  ListenerGroup group;
  {
    EventDispatcher d;
    group.listen(d, "x", [](Event&) {});
  }
  // The dispatcher is already gone, so reset() must not reach into it.
  group.reset();
  EXPECT_TRUE(group.empty());
}
