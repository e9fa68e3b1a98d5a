// The web view over the scripted host: what the launcher asks reaches the
// engine, what the page does comes back as events with the view's state
// already updated, and a dead or disposed view stays quiet.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display/Stage.h"
#include "platform/events/ErrorEvent.h"
#include "platform/testing/ScriptedWebViewHost.h"
#include "platform/web/LocationChangeEvent.h"
#include "platform/web/WebView.h"
#include "support/TestSupport.h"

using namespace vorn::platform;
using vorn::platform::testing::ScriptedWebView;
using vorn::platform::testing::ScriptedWebViewHost;

namespace {

// Every event of a view as one text: "changing A", "change A back=0",
// "complete A back=1", "error 3101 T".
class Recorder {
 public:
  // The listeners capture this and append to lines, so a Recorder has to stay at its address and
  // outlive the events it records. A copy would start with its own lines that nothing fills.
  explicit Recorder(WebView& view) : view_(view) {
    for (const char* type : {LocationChangeEvent::LOCATION_CHANGING, LocationChangeEvent::LOCATION_CHANGE})
      view.addTypedListener<LocationChangeEvent>(type, [this](LocationChangeEvent& e) {
        // One handler serves both address events and tells them apart by type. A change line also
        // compares the view's location with the event's and appends " (stale)" when they differ,
        // so a view that updates too late breaks the exact comparisons in the tests.
        bool changing = e.type() == LocationChangeEvent::LOCATION_CHANGING;
        // The view's state is the new one by the time listeners run.
        lines.push_back(changing ? "changing " + e.location
                                 : "change " + e.location + " back=" + std::to_string(view_.isHistoryBackEnabled()) +
                                       (view_.location() == e.location ? "" : " (stale)"));
      });
    view.addEventListener(Event::COMPLETE, [this](Event&) {
      lines.push_back("complete " + view_.location() + " back=" + std::to_string(view_.isHistoryBackEnabled()));
    });
    view.addTypedListener<ErrorEvent>(ErrorEvent::ERROR, [this](ErrorEvent& e) {
      lines.push_back("error " + std::to_string(e.errorID) + " " + e.text);
    });
  }
  std::vector<std::string> lines;

 private:
  WebView& view_;
};

using Lines = std::vector<std::string>;

// Constructing host is enough to install it, so a test can call WebView::create() straight away
// and reach the engine side of the newest view through host.last().
class WebViewTest : public vorn::test::LoopTest {
 protected:
  ScriptedWebViewHost host;
  Stage stage{1024, 620};
};

TEST_F(WebViewTest, NeedsAnInstalledHost) {
  EXPECT_TRUE(WebView::isSupported());
  {
    // A host installed over another puts the first one back when it goes.
    ScriptedWebViewHost inner;
    // The returned view is dropped at the end of the statement, yet views() still counts one. It
    // lists the views the host has made, while openViews() leaves out the closed ones.
    WebView::create();
    EXPECT_EQ(inner.views().size(), 1u);
  }
  WebView::create();
  EXPECT_EQ(host.views().size(), 1u);
  // With no host installed, create() throws instead of returning an empty pointer, so callers are
  // expected to ask isSupported() first.
  WebViewHost::install(nullptr);
  EXPECT_FALSE(WebView::isSupported());
  EXPECT_THROW(WebView::create(), std::logic_error);
  // Puts the fixture's host back, so that teardown starts from the same installed host as in the
  // other tests.
  WebViewHost::install(&host);
}

// Shown means both a stage and a viewport with some area. Each setter call passes on one placement
// even while the view is hidden, so the five calls give exactly five entries.
TEST_F(WebViewTest, ShowsOnlyWithAStageAndAViewport) {
  auto view = WebView::create();
  ScriptedWebView& page = host.last();
  view->setViewPort({0, 0, 1024, 620});
  view->setStage(&stage);
  // A height of 0 hides the page although the stage is still set. The next call restores the
  // height, and the page shows again without a second setStage().
  view->setViewPort({10, 20, 300, 0});
  view->setViewPort({10, 20, 300, 200});
  // Taking the stage away hides the page but keeps the rectangle, which is why the last placement
  // and viewPort() still hold {10, 20, 300, 200}.
  view->setStage(nullptr);
  std::vector<ScriptedWebView::Placement> expected = {{{0, 0, 1024, 620}, false},
                                                      {{0, 0, 1024, 620}, true},
                                                      {{10, 20, 300, 0}, false},
                                                      {{10, 20, 300, 200}, true},
                                                      {{10, 20, 300, 200}, false}};
  EXPECT_EQ(page.placements(), expected);
  EXPECT_EQ(view->viewPort(), (Rectangle{10, 20, 300, 200}));
}

TEST_F(WebViewTest, ANavigationWithRedirectsReportsEachAddressThenTheShownOne) {
  auto view = WebView::create();
  Recorder rec(*view);
  ScriptedWebView& page = host.last();
  view->loadURL("http://h/signin?time=5");
  EXPECT_EQ(page.loads(), (Lines{"http://h/signin?time=5"}));
  EXPECT_TRUE(rec.lines.empty()) << "loading alone reports nothing until the page does";

  page.navigate("http://h/signin?time=5");
  // The second argument lists the redirects. Both addresses are announced as changing, but only
  // the last one gets a change and a completion. There is now one page behind it, so back turns
  // from 0 to 1.
  page.navigate("http://h/signin", {"http://h/oauth/success.html"});
  // A move within the page, here to a fragment, yields a lone change event: no changing before it
  // and no completion after it.
  page.changeInPage("http://h/oauth/success.html#done");
  EXPECT_EQ(rec.lines, (Lines{"changing http://h/signin?time=5", "change http://h/signin?time=5 back=0",
                              "complete http://h/signin?time=5 back=0", "changing http://h/signin",
                              "changing http://h/oauth/success.html", "change http://h/oauth/success.html back=1",
                              "complete http://h/oauth/success.html back=1",
                              "change http://h/oauth/success.html#done back=1"}));
  EXPECT_EQ(view->location(), "http://h/oauth/success.html#done");
}

TEST_F(WebViewTest, HistoryBackGoesToTheEngineOnlyWhenThereIsAPageBehind) {
  auto view = WebView::create();
  Recorder rec(*view);
  ScriptedWebView& page = host.last();
  page.navigate("http://h/a");
  // Only one page has been visited, so the view drops the request itself and the engine's counter
  // stays at 0.
  view->historyBack();
  EXPECT_EQ(page.backRequests(), 0);
  EXPECT_FALSE(view->isHistoryBackEnabled());

  page.navigate("http://h/b");
  ASSERT_TRUE(view->isHistoryBackEnabled());
  // historyBack() only hands a request to the engine. The scripted goBack() below then plays the
  // engine's actual move, and that is what brings the view back to the first address with nothing
  // behind it.
  view->historyBack();
  EXPECT_EQ(page.backRequests(), 1);
  page.goBack();
  EXPECT_EQ(view->location(), "http://h/a");
  EXPECT_FALSE(view->isHistoryBackEnabled());
  // Going back ends in a completion like any other navigation, and the state it reports is already
  // that of the earlier page.
  EXPECT_EQ(rec.lines.back(), "complete http://h/a back=0");
}

TEST_F(WebViewTest, AFailedLoadKeepsTheLocation) {
  auto view = WebView::create();
  Recorder rec(*view);
  ScriptedWebView& page = host.last();
  page.navigate("http://h/a");
  // A failed load is an event about one address, not about the engine: error 3101 arrives, the
  // location stays on the last page that opened, failed() stays false and the next loadURL() still
  // goes through.
  page.failLoad("http://h/missing", "Could not connect");
  EXPECT_EQ(rec.lines.back(), "error 3101 Could not connect");
  EXPECT_EQ(view->location(), "http://h/a");
  EXPECT_FALSE(view->failed());
  view->loadURL("http://h/again");
  EXPECT_EQ(page.loads().back(), "http://h/again");
}

TEST_F(WebViewTest, ADeadEngineIsReportedOnceAndTheViewGoesQuiet) {
  auto view = WebView::create();
  Recorder rec(*view);
  ScriptedWebView& page = host.last();
  page.navigate("http://h/a");
  // The second page gives the view a history, so the check below that back is disabled shows that
  // the engine's death clears it.
  page.navigate("http://h/b");
  page.die("the web view helper was killed by signal 9");
  // A page event after the death must be swallowed. If it got through, the last recorded line
  // would be the completion of c and not error 3102.
  page.navigate("http://h/c");
  EXPECT_EQ(rec.lines.back(), "error 3102 the web view helper was killed by signal 9");
  EXPECT_TRUE(view->failed());
  EXPECT_FALSE(view->isHistoryBackEnabled());
  // None of these three calls may reach the dead engine. loads() is expected to be empty although
  // pages were visited, because navigate() plays the page's side and is not counted as a load
  // request.
  view->loadURL("http://h/d");
  view->historyBack();
  view->setViewPort({0, 0, 10, 10});
  EXPECT_EQ(page.loads().size(), 0u);
  EXPECT_EQ(page.backRequests(), 0);
  EXPECT_TRUE(page.placements().empty());
}

TEST_F(WebViewTest, DisposingClosesTheEngineAndNothingMoreArrives) {
  auto view = WebView::create();
  Recorder rec(*view);
  ScriptedWebView& page = host.last();
  view->dispose();
  EXPECT_TRUE(view->disposed());
  EXPECT_TRUE(page.closed());
  EXPECT_EQ(host.openViews(), 0u);
  // The scripted page can still be driven after dispose(), since the host keeps closed views. This
  // plays an engine event that arrives late, and the view must not pass it on.
  page.navigate("http://h/a");
  view->loadURL("http://h/b");
  EXPECT_TRUE(rec.lines.empty());
  EXPECT_TRUE(page.loads().empty());
}

TEST_F(WebViewTest, AListenerMayDisposeOrDropTheViewInTheMiddleOfANavigation) {
  // Disposing from the address notice: the rest of the navigation (the
  // redirect, the change, the completion) is not delivered.
  auto view = WebView::create();
  ScriptedWebView& first = host.last();
  int notices = 0;
  // The listener disposes the view while that view is still dispatching to it. Undisturbed, this
  // navigation would raise notices to 3: two address notices and one completion. The expected 1
  // shows that delivery stops right after the first.
  view->addEventListener(LocationChangeEvent::LOCATION_CHANGING, [&](Event&) {
    ++notices;
    view->dispose();
  });
  view->addEventListener(Event::COMPLETE, [&](Event&) { ++notices; });
  first.navigate("http://h/a", {"http://h/b"});
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(first.closed());

  // Dropping the last reference from a listener.
  auto other = WebView::create();
  ScriptedWebView& second = host.last();
  // The lambda has to capture other by reference, so that reset() releases the owner itself. The
  // view thus loses its last reference while its own dispatch is still on the stack, and
  // navigate() must still return normally.
  other->addEventListener(LocationChangeEvent::LOCATION_CHANGE, [&](Event&) { other.reset(); });
  second.navigate("http://h/a");
  EXPECT_EQ(other, nullptr);
  EXPECT_TRUE(second.closed());
}

// The script text arrives at the engine unchanged and exactly once.
TEST_F(WebViewTest, ScriptsReachOnlyTheEngine) {
  auto view = WebView::create();
  view->runScriptForTesting("document.forms[0].submit()");
  EXPECT_EQ(host.last().scripts(), (Lines{"document.forms[0].submit()"}));
}

}  // namespace
