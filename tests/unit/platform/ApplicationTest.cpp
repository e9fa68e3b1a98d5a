/*
 * Exercises the one shared Application: keys, activation, invocation, keep-awake, exit, the
 * capability string and uncaught errors. The fixture attaches it to the test loop and records exit
 * codes instead of letting them act. Because the instance outlives each test, resetForTesting()
 * has to clear it afterwards, and tests that need a fresh state in the middle call it too and then
 * install again what they need. Most checks compare the events listeners saw with the effect that
 * reached a handler, the loop or the console.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/values/Url.h"
#include "support/TestSupport.h"

using namespace vorn::platform;

namespace {

class ApplicationTest : public vorn::test::LoopTest {
 protected:
  ApplicationTest() {
    app.attachToLoop(loop);
    app.setExitHandler([this](int code) { exits.push_back(code); });
  }
  // The exit handler captures this fixture, so it must be gone from the shared instance before the
  // fixture is.
  ~ApplicationTest() override { app.resetForTesting(); }

  Application& app = Application::instance();
  std::vector<int> exits;
};

// How the entry reads the density: decode, split at the first "&DP=", read
// the rest as a number, both the strict way (the whole text must be a
// number) and the lenient way (the longest leading number).
struct DensityReading {
  // Here -1 means that no number could be read; a real density is positive, since setScreenDpi()
  // refuses the rest.
  double strict;
  double lenient;
};
DensityReading readDensity(const std::string& capabilities) {
  std::string decoded = urlDecode(capabilities);
  // The search runs on the decoded text, so an encoded "&DP=" in an earlier field would be found
  // first.
  auto at = decoded.find("&DP=");
  if (at == std::string::npos) return {-1, -1};
  std::string rest = decoded.substr(at + 4);
  char* end = nullptr;
  double lenient = std::strtod(rest.c_str(), &end);
  // The strict reading holds when strtod() stopped at the end of the text. "320" gives 320 both
  // ways, while "320&X=1" would give 320 leniently and -1 strictly.
  double strict = (!rest.empty() && *end == '\0') ? lenient : -1;
  return {strict, lenient};
}

}  // namespace

TEST_F(ApplicationTest, DeviceKeysReachListenersAndOnlyBackHasADefaultAction) {
  struct Case {
    const char* name;
    std::uint32_t code;
    bool prevent;
    bool expectProceed;
    std::size_t expectExits;
  };
  const Case cases[] = {
      {"Menu", KeyboardEvent::MENU, false, true, 0},
      {"Search", KeyboardEvent::SEARCH, false, true, 0},
      {"Back taken by a listener", KeyboardEvent::BACK, true, false, 0},
      {"Back left alone closes the application", KeyboardEvent::BACK, false, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset clears the exited state and the exit handler, so each case starts alike and the
    // handler has to be set again below.
    app.resetForTesting();
    exits.clear();
    app.setExitHandler([this](int code) { exits.push_back(code); });
    std::vector<std::uint32_t> seen;
    auto h = app.listen<KeyboardEvent>(KeyboardEvent::KEY_DOWN, [&](KeyboardEvent& e) {
      seen.push_back(e.keyCode);
      if (c.prevent) e.preventDefault();
    });
    // keyDown() returns whether the default action may go ahead, which is false once a listener
    // has called preventDefault().
    EXPECT_EQ(app.keyDown(c.code), c.expectProceed);
    EXPECT_EQ(seen, std::vector<std::uint32_t>{c.code});
    EXPECT_EQ(exits.size(), c.expectExits);
    EXPECT_EQ(app.exited(), c.expectExits == 1);
  }
  EXPECT_EQ(KeyboardEvent::MENU, 16777234u);
  EXPECT_EQ(KeyboardEvent::BACK, 16777238u);
  EXPECT_EQ(KeyboardEvent::SEARCH, 16777247u);
}

TEST_F(ApplicationTest, ActivationEventsFollowChangesOfStateAndInvokeCarriesItsArguments) {
  std::vector<std::string> seen;
  auto a = app.listen(Event::ACTIVATE, [&](Event& e) { seen.push_back(e.type()); });
  auto d = app.listen(Event::DEACTIVATE, [&](Event& e) { seen.push_back(e.type()); });
  // The application starts out active, so this call sends nothing; the repeated deactivate() below
  // is silent for the same reason.
  app.activate();  // already active
  app.deactivate();
  app.deactivate();
  EXPECT_FALSE(app.active());
  app.activate();
  EXPECT_EQ(seen, (std::vector<std::string>{"deactivate", "activate"}));

  std::vector<std::string> invokes;
  auto i = app.listen<InvokeEvent>(InvokeEvent::INVOKE, [&](InvokeEvent& e) {
    invokes.push_back(e.reason + " " + e.arguments.dump());
  });
  app.invoke("notification", nlohmann::json::array({{{"id", 7}}}));
  // Null arguments reach the listener as an empty array, so listeners can treat them as a list.
  app.invoke("standard", nullptr);
  EXPECT_EQ(invokes, (std::vector<std::string>{R"(notification [{"id":7}])", "standard []"}));
}

TEST_F(ApplicationTest, KeepAwakeReachesTheBackend) {
  std::vector<bool> calls;
  app.setKeepAwakeHandler([&](bool on) { calls.push_back(on); });
  app.setKeepAwake(true);
  EXPECT_TRUE(app.keepAwake());
  app.setKeepAwake(false);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

TEST_F(ApplicationTest, ExitSendsExitingThenCallsTheBackendOnce) {
  std::vector<std::string> order;
  auto h = app.listen(Application::EXITING, [&](Event&) {
    order.push_back("exiting");
    // This call comes while the first exit is still under way. It must neither send "exiting"
    // again nor replace the code 3.
    app.exit(5);  // a listener asking again changes nothing
  });
  app.setExitHandler([&](int code) { order.push_back("handler " + std::to_string(code)); });
  app.exit(3);
  app.exit(4);
  EXPECT_EQ(order, (std::vector<std::string>{"exiting", "handler 3"}));
  EXPECT_TRUE(app.exited());

  // Without a backend handler the loop stops, and a failing "exiting"
  // listener does not keep the application alive.
  app.resetForTesting();
  // The loop is attached again after the reset, because without an exit handler it is the loop
  // that exit() stops.
  app.attachToLoop(loop);
  auto bad = app.listen(Application::EXITING, [](Event&) { throw std::runtime_error("listener broke"); });
  app.exit();
  EXPECT_TRUE(loop.stopped());
  EXPECT_TRUE(console.contains("Uncaught error: listener broke"));
}

TEST_F(ApplicationTest, TheCapabilityStringCarriesTheDensityLastAndTheManufacturerEncoded) {
  struct Case {
    double dpi;
    const char* manufacturer;
    const char* expectEnd;
  };
  // The last manufacturer contains & and =, which would break the string into false fields if they
  // were not encoded. 213.5 has an exact binary form, so the readings can be compared for
  // equality.
  const Case cases[] = {
      {320, "Android Linux", "&DP=320"},
      {213.5, "Android Linux", "&DP=213.5"},
      {160, "Acme & Sons=1", "&DP=160"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    app.setScreenDpi(c.dpi);
    app.setManufacturer(c.manufacturer);
    std::string caps = app.capabilities();
    EXPECT_EQ(caps.rfind("A=t&", 0), 0u) << caps;
    EXPECT_TRUE(caps.ends_with(c.expectEnd)) << caps;
    // The closing & shows that the manufacturer is a complete field with others after it.
    EXPECT_NE(caps.find("&M=" + urlEncodeComponent(c.manufacturer) + "&"), std::string::npos) << caps;
    auto reading = readDensity(caps);
    EXPECT_EQ(reading.strict, c.dpi);
    EXPECT_EQ(reading.lenient, c.dpi);
  }
  // The manufacturer is still the one set by the last case.
  EXPECT_NE(app.capabilities().find("&M=Acme%20%26%20Sons%3D1&"), std::string::npos);
  app.setScreenResolution(1920, 1080);
  EXPECT_NE(app.capabilities().find("&R=1920x1080&"), std::string::npos);
  // NaN needs its own case: it compares false with everything, so a test such as dpi <= 0 would
  // let it pass.
  for (double bad : {0.0, -1.0, std::nan("")}) EXPECT_THROW(app.setScreenDpi(bad), std::invalid_argument);
  // The refused values leave the 160 of the last case in place.
  EXPECT_EQ(app.screenDpi(), 160);
}

TEST_F(ApplicationTest, UncaughtErrorsOfTheLoopBecomeCancellableEvents) {
  std::vector<std::string> texts;
  bool prevent = false;
  // Listeners get the text with "Error: " in front, while the console line starts with "Uncaught
  // error: ".
  auto h = app.listen<UncaughtErrorEvent>(UncaughtErrorEvent::UNCAUGHT_ERROR, [&](UncaughtErrorEvent& e) {
    texts.push_back(e.text());
    if (prevent) e.preventDefault();
  });
  loop.post([] { throw std::runtime_error("boom"); });
  loop.drain();
  EXPECT_EQ(texts, std::vector<std::string>{"Error: boom"});
  EXPECT_TRUE(console.contains("Uncaught error: boom"));
  // Attaching the application in the fixture took over the loop's error hook, so the list filled
  // by the base fixture stays empty.
  EXPECT_TRUE(uncaught.empty()) << "the application replaced the test's hook";

  console.clear();
  prevent = true;
  loop.scheduleTimer(10, [] { throw std::logic_error("quiet"); });
  loop.advance(10);
  EXPECT_EQ(texts.back(), "Error: quiet");
  // preventDefault() suppresses the console line but not the event, whose text was checked just
  // above. This error comes from a timer, the first one from a posted task.
  EXPECT_FALSE(console.contains("quiet"));
  EXPECT_TRUE(UncaughtErrorEvent(nullptr).cancelable());
}
