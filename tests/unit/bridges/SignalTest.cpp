#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bridges/orvs/signals/ORVSSignal0.h"
#include "bridges/orvs/signals/ORVSSignal1.h"

using namespace vorn::bridges::orvs;
using nlohmann::json;

namespace {

class SignalTest : public ::testing::Test {
 protected:
  // A listener that writes its name (and the value) to the log.
  ORVSSignal1::Listener named(const std::string& name) {
    return ORVSSignal1::listener([this, name](const json& v) { log.push_back(name + (v.is_null() ? "" : v.dump())); });
  }
  std::vector<std::string> round(const json& value = nullptr) {
    log.clear();
    signal.dispatch(value);
    return log;
  }
  ORVSSignal1 signal;
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(SignalTest, ListenersRunInOrderOfAdditionAndEachAtMostOnce) {
  auto a = named("a"), b = named("b"), c = named("c");
  signal.add(b);
  signal.add(a);
  signal.add(b);
  signal.addOnce(b);  // already there: stays an ordinary listener
  signal.add(c);
  EXPECT_EQ(signal.numListeners(), 3u);
  EXPECT_EQ(round(7), (Log{"b7", "a7", "c7"}));
  EXPECT_EQ(round(), (Log{"b", "a", "c"}));
  signal.remove(a);
  signal.remove(a);
  EXPECT_EQ(round(), (Log{"b", "c"}));
  EXPECT_EQ(signal.valueType(), "Object");
}

TEST_F(SignalTest, ChangesDuringADispatchFollowTheRules) {
  auto a = named("a"), c = named("c"), late = named("late");
  ORVSSignal1::Listener self, b;
  // b removes itself; the one after it still runs.
  self = ORVSSignal1::listener([&](const json&) {
    log.push_back("self");
    signal.remove(self);
  });
  // b takes out c, which has not run yet, and adds late.
  b = ORVSSignal1::listener([&](const json&) {
    log.push_back("b");
    signal.remove(c);
    signal.add(late);
  });
  signal.add(a);
  signal.add(self);
  signal.add(b);
  signal.add(c);
  EXPECT_EQ(round(), (Log{"a", "self", "b"}));
  // late joined at the end of that dispatch and runs from the next one on.
  EXPECT_EQ(round(), (Log{"a", "b", "late"}));
  EXPECT_FALSE(signal.has(self));
  EXPECT_FALSE(signal.dispatching());
}

TEST_F(SignalTest, AOnceListenerRunsExactlyOnce) {
  auto once = named("once"), always = named("always");
  signal.addOnce(once);
  signal.add(always);
  EXPECT_EQ(round(), (Log{"once", "always"}));
  EXPECT_FALSE(signal.has(once));
  EXPECT_EQ(round(), (Log{"always"}));
}

TEST_F(SignalTest, RemoveAllForgetsEveryListenerSoEachMayComeBack) {
  auto a = named("a"), b = named("b");
  signal.add(a);
  signal.add(b);
  signal.removeAll();
  EXPECT_EQ(signal.numListeners(), 0u);
  EXPECT_TRUE(round().empty());
  signal.add(b);
  signal.add(a);
  EXPECT_EQ(round(), (Log{"b", "a"}));

  // During a dispatch: nothing after it runs; what is added afterwards
  // waits for the next one, and a listener waiting before it is gone too.
  auto waiting = named("waiting"), fresh = named("fresh");
  auto clear = ORVSSignal1::listener([&](const json&) {
    log.push_back("clear");
    signal.add(waiting);
    signal.removeAll();
    signal.add(fresh);
  });
  signal.removeAll();
  signal.add(clear);
  signal.add(a);
  EXPECT_EQ(round(), (Log{"clear"}));
  EXPECT_EQ(round(), (Log{"fresh"}));
}

TEST_F(SignalTest, AListenerThatThrowsLeavesTheListConsistent) {
  auto a = named("a");
  auto thrower = ORVSSignal1::listener([&](const json&) {
    signal.add(a);
    throw std::runtime_error("listener failed");
  });
  signal.add(thrower);
  EXPECT_THROW(signal.dispatch(nullptr), std::runtime_error);
  EXPECT_FALSE(signal.dispatching());
  signal.remove(thrower);
  EXPECT_EQ(round(), (Log{"a"}));
}

TEST_F(SignalTest, ANestedDispatchJoinsWaitingListenersOnlyWhenTheOuterOneEnds) {
  auto late = named("late");
  int depth = 0;
  auto reentrant = ORVSSignal1::listener([&](const json& v) {
    log.push_back("outer" + v.dump());
    if (depth++ == 0) {
      signal.add(late);
      signal.dispatch(2);
    }
  });
  signal.add(reentrant);
  EXPECT_EQ(round(1), (Log{"outer1", "outer2"}));
  EXPECT_EQ(round(3), (Log{"outer3", "late3"}));
}

TEST_F(SignalTest, AListenerMayDropTheLastReferenceToItselfWhileItRuns) {
  // Only the signal holds it: removing it during its call must not destroy
  // it under its own feet.
  auto next = named("next");
  {
    auto transient = std::make_shared<ORVSSignal1::Listener>();
    *transient = ORVSSignal1::listener([this, transient](const json&) {
      log.push_back("transient");
      signal.remove(*transient);
      transient->reset();
    });
    signal.add(*transient);
  }
  signal.add(next);
  EXPECT_EQ(round(), (Log{"transient", "next"}));
  EXPECT_EQ(round(), (Log{"next"}));
}

TEST(Signal0, DispatchesWithoutAValue) {
  ORVSSignal0 closed;
  int calls = 0;
  auto l = ORVSSignal0::listener([&] { ++calls; });
  closed.addOnce(l);
  closed.dispatch();
  closed.dispatch();
  EXPECT_EQ(calls, 1);
}
