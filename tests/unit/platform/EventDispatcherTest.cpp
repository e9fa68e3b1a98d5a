/*
 * Checks an event dispatcher through small scenarios: call order, registrations changed in
 * mid-dispatch, phases along a parent chain, stopped propagation, cancelling, cloning, and
 * listeners or dispatchers that die early. Lambdas registered on a dispatcher write to captured
 * locals, events are dispatched, and the trace is compared. Chained nodes hold raw parent
 * pointers, so parents are declared before their children and die after them. Each test builds its
 * own dispatchers and events and shares none with the others.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/events/DataEvent.h"
#include "platform/events/EventDispatcher.h"
#include "platform/events/ProgressEvent.h"

using namespace vorn::platform;

namespace {

// A dispatcher with a parent, the way display objects chain.
class Node : public EventDispatcher {
 public:
  explicit Node(std::string n, Node* parent = nullptr) : name(std::move(n)), parent_(parent) {}
  // The one link the base class has to the chain; null marks the top.
  EventDispatcher* eventParent() const override { return parent_; }
  std::string name;
  // Not owned: the parent must outlive this node.
  Node* parent_;
};

// The cast is unchecked, so it holds only while every dispatcher passed in is a Node. Null gives
// "-".
std::string nameOf(EventDispatcher* d) { return d ? static_cast<Node*>(d)->name : "-"; }

}  // namespace

// The third argument asks for the capture phase, the fourth is the priority. Priority 5 gives b
// then d, 0 gives a then c, and -1 gives e, hence "bdace".
TEST(EventDispatcher, PriorityThenInsertionOrder) {
  Node n("n");
  std::string order;
  n.addEventListener("x", [&](Event&) { order += "a"; }, false, 0);
  n.addEventListener("x", [&](Event&) { order += "b"; }, false, 5);
  n.addEventListener("x", [&](Event&) { order += "c"; }, false, 0);
  n.addEventListener("x", [&](Event&) { order += "d"; }, false, 5);
  n.addEventListener("x", [&](Event&) { order += "e"; }, false, -1);
  n.dispatchEvent(Event("x"));
  EXPECT_EQ(order, "bdace");
}

// Registration changes made by a listener while an event is dispatched.
struct MutationCase {
  const char* name;
  // Runs inside listener A's first call; later is the id of listener B, registered after A.
  std::function<void(Node&, std::string&, ListenerId later)> duringFirst;
  const char* firstDispatch;
  const char* secondDispatch;
};

TEST(EventDispatcher, ChangesDuringDispatch) {
  const std::vector<MutationCase> cases = {
      {"added listener waits for the next dispatch",
       [](Node& n, std::string& log, ListenerId) { n.addEventListener("x", [&log](Event&) { log += "N"; }); }, "AB",
       "ABN"},
      {"removed later listener is not called", [](Node& n, std::string&, ListenerId later) { n.removeEventListener(later); },
       "A", "A"},
      {"added with higher priority still waits",
       [](Node& n, std::string& log, ListenerId) { n.addEventListener("x", [&log](Event&) { log += "H"; }, false, 100); },
       "AB", "HAB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Node n("n");
    std::string log;
    // Limits the change to one dispatch; otherwise A would add a further listener on the second.
    bool first = true;
    // Declared before A is registered because A captures it by reference. It gets B's id below,
    // before the first dispatch reads it.
    ListenerId later = 0;
    n.addEventListener("x", [&](Event&) {
      log += "A";
      if (first) {
        first = false;
        c.duringFirst(n, log, later);
      }
    });
    later = n.addEventListener("x", [&](Event&) { log += "B"; });
    n.dispatchEvent(Event("x"));
    EXPECT_EQ(log, c.firstDispatch);
    // Leaves only the second dispatch in the log. In the third case H was added with priority 100,
    // so it now runs ahead of A: "HAB".
    log.clear();
    n.dispatchEvent(Event("x"));
    EXPECT_EQ(log, c.secondDispatch);
  }
}

TEST(EventDispatcher, PhasesAlongParentChain) {
  Node root("root"), mid("mid", &root), leaf("leaf", &mid);
  std::vector<std::string> log;
  // Builds a listener that logs tag, current node, phase number and target. The tag is captured as
  // a pointer, which is fine for string literals.
  auto rec = [&](const char* tag) {
    return [&log, tag](Event& e) {
      log.push_back(std::string(tag) + ":" + nameOf(e.currentTarget()) + ":" + std::to_string(int(e.eventPhase())) +
                    ":" + nameOf(e.target()));
    };
  };
  // Every node listens both ways, yet the leaf shows up only as "bub:leaf:2": a capture listener
  // is not called on the target itself.
  for (Node* n : {&root, &mid, &leaf}) {
    n->addEventListener("b", rec("cap"), true);
    n->addEventListener("b", rec("bub"), false);
  }
  leaf.dispatchEvent(Event("b", /*bubbles=*/true));
  std::vector<std::string> expect = {"cap:root:1:leaf", "cap:mid:1:leaf", "bub:leaf:2:leaf", "bub:mid:3:leaf",
                                     "bub:root:3:leaf"};
  EXPECT_EQ(log, expect);

  log.clear();
  // Without bubbling the capture phase still runs from the root down; only the phase 3 entries go
  // away.
  leaf.dispatchEvent(Event("b", /*bubbles=*/false));
  expect = {"cap:root:1:leaf", "cap:mid:1:leaf", "bub:leaf:2:leaf"};
  EXPECT_EQ(log, expect);
}

TEST(EventDispatcher, StopPropagationVariants) {
  struct Case {
    const char* name;
    bool immediate;
    const char* expect;
  };
  for (Case c : {Case{"stopPropagation finishes the current node", false, "m1m2"},
                 Case{"stopImmediatePropagation stops at once", true, "m1"}}) {
    SCOPED_TRACE(c.name);
    Node root("root"), mid("mid", &root), leaf("leaf", &mid);
    std::string log;
    mid.addEventListener("b", [&](Event& e) {
      log += "m1";
      if (c.immediate)
        e.stopImmediatePropagation();
      else
        e.stopPropagation();
    });
    // Tells the two variants apart: it still runs after stopPropagation but not after
    // stopImmediatePropagation. The root's "r" must appear in neither case.
    mid.addEventListener("b", [&](Event&) { log += "m2"; });
    root.addEventListener("b", [&](Event&) { log += "r"; });
    leaf.dispatchEvent(Event("b", true));
    EXPECT_EQ(log, c.expect);
  }
}

TEST(EventDispatcher, PreventDefaultOnlyWhenCancelable) {
  Node n("n");
  n.addEventListener("k", [](Event& e) { e.preventDefault(); });
  Event cancelable("k", false, true);
  // dispatchEvent returns false when a listener prevented the default. The flag is set on the
  // caller's own object, so it can be read afterwards.
  EXPECT_FALSE(n.dispatchEvent(cancelable));
  EXPECT_TRUE(cancelable.isDefaultPrevented());
  Event plain("k");
  EXPECT_TRUE(n.dispatchEvent(plain));
  EXPECT_FALSE(plain.isDefaultPrevented());
}

TEST(EventDispatcher, RedispatchSendsAClone) {
  Node a("a"), b("b");
  ProgressEvent seen("none", 0, 0);
  EventDispatcher* seenTarget = nullptr;
  b.addTypedListener<ProgressEvent>("p", [&](ProgressEvent& e) {
    // Copied out so that the checks below need no reference to the dispatched event.
    seen = e;
    seenTarget = e.target();
  });
  // The event is already in flight with a as its target when it is dispatched again on b.
  a.addEventListener("p", [&](Event& e) { b.dispatchEvent(e); });
  ProgressEvent original("p", 3, 7);
  a.dispatchEvent(original);
  EXPECT_EQ(seenTarget, &b);
  EXPECT_EQ(seen.bytesLoaded, 3);
  EXPECT_EQ(seen.bytesTotal, 7);
  EXPECT_EQ(original.target(), &a);  // the original was not rewritten
}

TEST(EventDispatcher, CloneKeepsPayloadAndDropsState) {
  DataEvent e("d", "user-1", true, true);
  e.preventDefault();
  auto c = e.clone();
  // clone() returns a base pointer; the cast proves that the derived type survived, not just the
  // base part.
  auto* d = dynamic_cast<DataEvent*>(c.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->data, "user-1");
  EXPECT_TRUE(d->bubbles());
  EXPECT_TRUE(d->cancelable());
  EXPECT_FALSE(d->isDefaultPrevented());
}

TEST(EventDispatcher, HandleRemovesOnDestructionAndMove) {
  Node n("n");
  int calls = 0;
  {
    ListenerHandle h = n.listen("x", [&](Event&) { ++calls; });
    EXPECT_TRUE(h.active());
    n.dispatchEvent(Event("x"));
    // Moving hands the registration over: the listener stays, and only the new handle still counts
    // as active.
    ListenerHandle moved = std::move(h);
    EXPECT_FALSE(h.active());
    EXPECT_TRUE(moved.active());
    n.dispatchEvent(Event("x"));
  }
  // Both handles are gone by now, so this third dispatch leaves the count at 2.
  n.dispatchEvent(Event("x"));
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(n.hasEventListener("x"));
}

TEST(EventDispatcher, HandleOutlivingDispatcherIsHarmless) {
  ListenerHandle h;
  {
    Node n("n");
    // The handle outlives the node, so it must notice the node's death and make reset() do
    // nothing.
    h = n.listen("x", [](Event&) {});
  }
  EXPECT_FALSE(h.active());
  h.reset();
}

TEST(EventDispatcher, ListenerMayDestroyItsDispatcher) {
  auto n = std::make_unique<Node>("n");
  int later = 0;
  // Destroys the node, and with it the listener list, while dispatchEvent is still running on it.
  // The dispatch must then stop before the second listener.
  n->addEventListener("x", [&](Event&) { n.reset(); });
  n->addEventListener("x", [&](Event&) { ++later; });
  n->dispatchEvent(Event("x"));
  EXPECT_EQ(n, nullptr);
  EXPECT_EQ(later, 0);
}

TEST(EventDispatcher, WillTriggerLooksUpTheChain) {
  Node root("root"), leaf("leaf", &root);
  EXPECT_FALSE(leaf.willTrigger("x"));
  root.addEventListener("x", [](Event&) {});
  EXPECT_TRUE(leaf.willTrigger("x"));
  // hasEventListener looks at the node alone, willTrigger at its ancestors too.
  EXPECT_FALSE(leaf.hasEventListener("x"));
}

TEST(EventDispatcher, TypedListenerRejectsWrongType) {
  Node n("n");
  n.addTypedListener<ProgressEvent>("p", [](ProgressEvent&) {});
  // A plain Event under the same type name is no ProgressEvent; the failed cast reaches whoever
  // dispatched it.
  EXPECT_THROW(n.dispatchEvent(Event("p")), std::bad_cast);
}
