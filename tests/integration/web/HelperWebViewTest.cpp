// The desktop web view for real: vornzone-webview (WebKitGTK on an X server
// of its own) against the dev server's web sign-in page, driven through
// WebView as the launcher drives it, with the form filled in by a script in
// the page; then the ways a helper can fail, each reported as an error and
// never a hang.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/KeyboardEvent.h"
#include "platform/desktop/window/DesktopRuntime.h"
#include "platform/desktop/window/HelperWebViewHost.h"
#include "platform/desktop/UvLoop.h"
#include "platform/display/Stage.h"
#include "platform/events/ErrorEvent.h"
#include "platform/log/DebugConsole.h"
#include "platform/web/LocationChangeEvent.h"
#include "platform/web/WebView.h"
#include "support/BundleDevServer.h"
#include "support/PrivateXvfb.h"
#include "support/TestSupport.h"
#include "integration/web/XKeyPress.h"

namespace fs = std::filesystem;
using namespace vorn::platform;
using vorn::platform::desktop::HelperWebViewHost;
using vorn::test::BundleDevServer;
using vorn::test::TempDir;

namespace {

// The login and password are what the sign-in form has to carry. The shard, level, auser and asess
// values come back in the query of the result address, so the address built in the sign-in test
// must be changed together with them.
const char* kAccounts = R"({"tokens": {
  "tok-web": {"created": true, "auser": "u200", "asess": "s-secret-200", "shard": "w3", "level": 7,
              "login": "player@vorn", "password": "pa55word"}}})";

std::string helperPath() { return std::string(VORN_BIN_DIR) + "/vornzone-webview"; }

// What a view reported, in order.
struct Journal {
  std::vector<std::string> lines;
  // The handlers keep pointers to this journal, and the COMPLETE one to the view as well, so a
  // journal must outlive the events of its view. Tests declare the journal first, which makes the
  // view go before it. A COMPLETE event carries no address, so the line takes it from
  // view.location().
  void attach(WebView& view) {
    view.addTypedListener<LocationChangeEvent>(LocationChangeEvent::LOCATION_CHANGING,
                                               [this](LocationChangeEvent& e) { lines.push_back("changing " + e.location); });
    view.addTypedListener<LocationChangeEvent>(LocationChangeEvent::LOCATION_CHANGE,
                                               [this](LocationChangeEvent& e) { lines.push_back("change " + e.location); });
    view.addEventListener(Event::COMPLETE, [this, &view](Event&) { lines.push_back("complete " + view.location()); });
    view.addTypedListener<ErrorEvent>(ErrorEvent::ERROR, [this](ErrorEvent& e) {
      lines.push_back("error " + std::to_string(e.errorID) + " " + e.text);
    });
  }
  // Matches whole lines, query included: "complete" with an address that ends in index.html does
  // not match the same page loaded with ?time=5.
  bool has(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  // rfind with position 0 can only match at the start of the line. "change " with its space does
  // not match a "changing" line.
  bool hasPrefix(const std::string& prefix) const {
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::string text() const {
    std::string out;
    for (const auto& l : lines) out += "  " + l + "\n";
    return out;
  }
};

// Each test gets its own loop, work folder and stage, and starts the server and the host itself
// when it needs them. Nothing happens in a view unless the loop runs, which is what runUntil is
// for.
class HelperWebView : public ::testing::Test {
 protected:
  HelperWebView() {
    if (!std::getenv("VORN_TEST_VERBOSE")) DebugConsole::setStderrEnabled(false);
    // Exceptions that escape a callback of the loop are kept as text, so a test can check that
    // there were none.
    loop.setUncaughtErrorHook([this](std::exception_ptr e) { uncaught.push_back(Loop::describe(e)); });
  }
  ~HelperWebView() override {
    // The host goes here, while the loop, the stage and the list the error hook writes to still
    // exist. Left to member order, the list would be destroyed before the host.
    host.reset();
    // The switch is static and so outlives the test; later tests in the process need it back on.
    DebugConsole::setStderrEnabled(true);
  }

  bool haveHelper() const { return !vorn::test::findXvfb().empty() && access(helperPath().c_str(), X_OK) == 0; }

  void makeHost(HelperWebViewHost::Options o) {
    if (o.helper.empty()) o.helper = helperPath();
    host = HelperWebViewHost::installOn(loop, o);
  }

  void startServer(std::vector<std::string> extra = {}) {
    vorn::test::writeFile(work / "accounts.json", kAccounts);
    // The accounts go in front of the caller's arguments, so every server started here knows the
    // one account of kAccounts.
    extra.insert(extra.begin(), {"--accounts", (work / "accounts.json").string()});
    std::filesystem::create_directories(work / "content");  // the server refuses a missing one
    server = std::make_unique<BundleDevServer>(work.str() + "/content", std::vector<std::string>{}, work.str(), extra);
  }

  // Runs the loop until done() holds (checked every 20 ms) or ms pass.
  bool runUntil(const std::function<bool()>& done, int ms = 20000) {
    // A condition that already holds returns without turning the loop, so a wait for a new event
    // needs a condition that old events cannot meet.
    if (done()) return true;
    // Tells a time limit that fired from one still pending, so that only a pending one is
    // cancelled below.
    bool reaped = false;
    auto reaper = loop.scheduleTimer(ms, [&] {
      reaped = true;
      loop.stop();
    });
    // A std::function, declared before it is assigned, lets the lambda schedule itself again by
    // reference.
    std::function<void()> poll;
    Loop::TimerId pollTimer = 0;
    poll = [&] {
      if (done()) {
        // Zero stands for no poll pending; the timer that is running now must not be cancelled
        // afterwards.
        pollTimer = 0;
        loop.stop();
        return;
      }
      pollTimer = loop.scheduleTimer(20, poll);
    };
    pollTimer = loop.scheduleTimer(20, poll);
    loop.run();
    // Both timers refer to locals of this call. One left pending would fire during a later run of
    // the loop, after those locals are gone.
    if (pollTimer) loop.cancelTimer(pollTimer);
    if (!reaped) loop.cancelTimer(reaper);
    // Asks once more, because the condition may have come true after the last poll: with a limit
    // of 5000 ms, something that happens at 4995 ms still counts.
    return done();
  }

  // The journal is attached before the caller loads anything, so it sees the first event of the
  // first page. The viewport covers the whole 800 x 600 stage.
  std::shared_ptr<WebView> openView(Journal& journal) {
    auto view = WebView::create();
    journal.attach(*view);
    view->setStage(&stage);
    view->setViewPort({0, 0, 800, 600});
    return view;
  }

  // Declared first and therefore destroyed last, after the members that may still use the loop.
  desktop::UvLoop loop;
  TempDir work;
  Stage stage{800, 600};
  std::unique_ptr<BundleDevServer> server;
  std::unique_ptr<HelperWebViewHost> host;
  std::vector<std::string> uncaught;
};

// The values are pasted into single-quoted script strings as they are, so they must not contain a
// quote or a backslash.
std::string fillAndSubmit(const std::string& login, const std::string& password) {
  return "document.getElementById('login').value = '" + login + "';"
         "document.getElementById('password').value = '" + password + "';"
         "document.getElementById('signin-button').click();";
}

TEST_F(HelperWebView, SignsInThroughTheDevServersPageAndEndsOnTheResultAddress) {
  if (!haveHelper()) GTEST_SKIP() << "no Xvfb or no vornzone-webview";
  HelperWebViewHost::Options o;
  // Set only here, in the one test that calls runScriptForTesting.
  o.allowScripts = true;
  makeHost(o);
  startServer();
  const std::string authPage = server->origin() + "/mobile/index.html?time=1767225600000";
  const std::string success = server->origin() + "/oauth/success.html";

  Journal j;
  auto view = openView(j);
  view->loadURL(authPage);
  ASSERT_TRUE(runUntil([&] { return j.has("complete " + authPage); })) << j.text();
  EXPECT_TRUE(j.has("changing " + authPage)) << j.text();
  EXPECT_TRUE(j.has("change " + authPage)) << j.text();
  EXPECT_FALSE(view->isHistoryBackEnabled());

  // A wrong password shows the form again, and signs nobody in.
  view->runScriptForTesting(fillAndSubmit("player@vorn", "wrong"));
  // The form comes back at index.html without the time query. The first load completed with
  // ?time=..., so its line cannot satisfy this wait.
  ASSERT_TRUE(runUntil([&] { return j.has("complete " + server->origin() + "/mobile/index.html"); })) << j.text();
  EXPECT_FALSE(j.hasPrefix("change " + success));

  // The right one passes through the OAuth success page.
  view->runScriptForTesting(fillAndSubmit("player@vorn", "pa55word"));
  ASSERT_TRUE(runUntil([&] { return j.has("complete " + success); })) << j.text();
  EXPECT_TRUE(j.has("change " + success));
  EXPECT_TRUE(view->isHistoryBackEnabled());

  // From there the launcher loads the sign-in page again, which leads on to
  // the result.
  const std::string result = server->origin() + "/mobile/auth.html?shard=w3&level=7&auser=u200&asess=s-secret-200";
  view->loadURL(authPage);
  ASSERT_TRUE(runUntil([&] { return j.has("complete " + result); })) << j.text();
  EXPECT_TRUE(j.has("changing " + result)) << j.text();
  EXPECT_TRUE(j.has("change " + result)) << j.text();
  EXPECT_EQ(view->location(), result);

  // Back goes one page back in the view's history.
  j.lines.clear();
  view->historyBack();
  ASSERT_TRUE(runUntil([&] { return j.hasPrefix("complete "); })) << j.text();
  EXPECT_EQ(view->location(), success);

  // Credentials never reached the server's request log.
  std::string log = vorn::test::readFile(work / "requests.log");
  for (const char* secret : {"pa55word", "u200", "s-secret-200"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  // The masked form must be there, which shows that the request was logged with its values
  // replaced and not merely left out.
  EXPECT_NE(log.find("auser=***&asess=***"), std::string::npos) << log;

  view->dispose();
  // The helper is a separate process and ends some time after dispose(), so the loop has to run
  // until the host counts none.
  ASSERT_TRUE(runUntil([&] { return host->runningHelpers() == 0; }, 5000)) << "the helper did not end";
  EXPECT_TRUE(uncaught.empty());
}

TEST_F(HelperWebView, TheAutoSignInPageSubmitsItselfWithoutScripts) {
  if (!haveHelper()) GTEST_SKIP() << "no Xvfb or no vornzone-webview";
  // Default options and no script from the test: reaching the success page shows that the page
  // submitted its form by itself.
  makeHost({});
  startServer({"--web-auto-sign-in", "player@vorn"});
  Journal j;
  auto view = openView(j);
  view->loadURL(server->origin() + "/mobile/index.html?time=5");
  ASSERT_TRUE(runUntil([&] { return j.has("complete " + server->origin() + "/oauth/success.html"); })) << j.text();
}

TEST_F(HelperWebView, PagesReachNothingButTheLoopback) {
  if (!haveHelper()) GTEST_SKIP() << "no Xvfb or no vornzone-webview";
  // What the page asks of other hosts goes to the helper's dead proxy on
  // 127.0.0.1:9; listening there (when the test may) shows that it does and
  // that nothing goes anywhere else.
  int proxy = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(9);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  setsockopt(proxy, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Port 9 is below 1024, which an ordinary user usually may not bind. Then listening is false,
  // and the test checks only the refusal and that the page completes.
  bool listening = bind(proxy, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(proxy, 8) == 0;

  makeHost({});
  startServer();
  // The picture's host is from a range reserved for documentation, so no real server answers
  // there.
  vorn::test::writeFile(work / "content/mobile/beacon.html",
                        "<html><body><img src=\"http://203.0.113.7/phone-home.png\">hello</body></html>");
  Journal j;
  auto view = openView(j);
  view->loadURL("http://203.0.113.7/");
  ASSERT_TRUE(runUntil([&] { return j.hasPrefix("error "); })) << j.text();
  // A refused address is an error of the page, not of the engine: the view has not failed, keeps
  // its empty location and can load the next page.
  EXPECT_TRUE(j.hasPrefix("error " + std::to_string(WebView::PAGE_LOAD_ERROR_ID) + " refused")) << j.text();
  EXPECT_FALSE(view->failed());
  EXPECT_EQ(view->location(), "");

  const std::string page = server->origin() + "/mobile/beacon.html";
  view->loadURL(page);
  // The page completes once its picture has failed, so the proxy's side
  // answers (by hanging up) while the page loads.
  std::string request;
  // This condition also does work: every 20 ms it takes at most one waiting connection, reads its
  // request and closes it, which makes the picture fail.
  ASSERT_TRUE(runUntil([&] {
    if (listening) {
      int c = accept(proxy, nullptr, nullptr);
      if (c >= 0) {
        char buf[256] = {};
        // Waits for the first bytes up to 50 times 10 ms, half a second, and holds up the loop
        // meanwhile. The buffer starts zeroed and at most 255 of its 256 bytes are filled, so the
        // text is always terminated.
        for (int i = 0; i < 50 && recv(c, buf, sizeof buf - 1, MSG_DONTWAIT) <= 0; ++i) usleep(10000);
        request += buf;
        close(c);
      }
    }
    return j.has("complete " + page);
  })) << j.text();
  if (listening) {
    // A client sends a proxy the full address in the request line, so this start proves that the
    // request was meant for the proxy.
    EXPECT_EQ(request.rfind("GET http://203.0.113.7/phone-home.png", 0), 0u) << request;
  }
  close(proxy);
}

// Helpers that are not what they should be. Each must end in one engine
// error, in time.
TEST_F(HelperWebView, AHelperThatFailsIsReportedNeverWaitedFor) {
  struct Case {
    std::string name;
    std::string script;  // body of a shell script standing in for the helper; empty: no file at all
    // A part of the error text, not all of it.
    std::string expected;
    std::int64_t startTimeoutMs = 5000;
  };
  // The scripts write to descriptor 3, the helper's end of its channel to the host. "exec sleep"
  // replaces the shell, so the process the host started is the sleep itself and no child stays
  // behind when it is killed. The flood is 400000 characters without a line break, one endless
  // line to the reader. Only the silent case shortens the start limit, to 300 ms, so the test need
  // not wait 5 s.
  std::vector<Case> cases = {
      {"missing", "", "is missing"},
      {"exits", "exit 3", "ended with status 3"},
      {"old protocol", "echo '{\"event\":\"ready\",\"protocol\":2}' >&3; exec sleep 30", "speaks protocol 2, not 1"},
      {"silent", "exec sleep 30", "did not start within 300 ms", 300},
      {"flood", "head -c 400000 /dev/zero | tr '\\0' x >&3; exec sleep 30", "longer than"},
      {"fatal", "echo '{\"event\":\"fatal\",\"message\":\"no Xvfb to run headless\"}' >&3; exit 1",
       "failed: no Xvfb to run headless"},
      {"closes its end", "exec 3>&-; exec sleep 30", "closed its channel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The distance from the first element is the index, so the files are helper-0, helper-1 and so
    // on. For the missing case the path is given but no file is written.
    fs::path fake = work / ("helper-" + std::to_string(&c - cases.data()));
    if (!c.script.empty()) {
      vorn::test::writeFile(fake, "#!/bin/sh\n" + c.script + "\n");
      fs::permissions(fake, fs::perms::owner_all);
    }
    HelperWebViewHost::Options o;
    o.helper = fake;
    o.startTimeoutMs = c.startTimeoutMs;
    makeHost(o);
    Journal j;
    auto view = openView(j);
    view->loadURL("http://127.0.0.1:1/");
    ASSERT_TRUE(runUntil([&] { return view->failed(); }, 5000)) << j.text();
    // Exactly one line: neither a loading event nor a second error may go with the engine error.
    ASSERT_EQ(j.lines.size(), 1u) << j.text();
    EXPECT_NE(j.lines[0].find("error " + std::to_string(WebView::ENGINE_ERROR_ID)), std::string::npos) << j.text();
    EXPECT_NE(j.lines[0].find(c.expected), std::string::npos) << j.text();
    // The view goes first, then the loop runs until its helper has ended, and only then is the
    // host dropped, so the next case starts with no process left over.
    view.reset();
    EXPECT_TRUE(runUntil([&] { return host->runningHelpers() == 0; }, 5000));
    host.reset();
  }
}

// The pid of our child process running vornzone-webview, or -1.
pid_t helperChild() {
  DIR* d = opendir("/proc");
  pid_t found = -1;
  while (dirent* e = d ? readdir(d) : nullptr) {
    pid_t pid = atoi(e->d_name);
    // Entries of /proc that are not processes have names atoi turns into 0.
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself contain one, so the fields after it
    // are counted from the last.
    auto close = line.rfind(')');
    // Linux cuts the name in stat to 15 characters, and "vornzone-webview" has 16. The search
    // therefore uses a shorter start of the name and no closing parenthesis.
    if (line.find("(vornzone-webvi") == std::string::npos || close == std::string::npos) continue;
    char state;
    int ppid = 0;
    // The parent check leaves out helpers that belong to other test processes on the machine.
    if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid()) found = pid;
  }
  if (d) closedir(d);
  return found;
}

TEST_F(HelperWebView, AHelperThatDiesIsReported) {
  if (!haveHelper()) GTEST_SKIP() << "no Xvfb or no vornzone-webview";
  makeHost({});
  startServer();
  Journal j;
  auto view = openView(j);
  const std::string page = server->origin() + "/mobile/index.html";
  view->loadURL(page);
  ASSERT_TRUE(runUntil([&] { return j.has("complete " + page); })) << j.text();
  pid_t pid = helperChild();
  ASSERT_GT(pid, 0);
  // The page has completed, so the helper is up and idle. SIGKILL cannot be caught, and its number
  // is the 9 in the expected text.
  kill(pid, SIGKILL);
  ASSERT_TRUE(runUntil([&] { return view->failed(); }, 5000)) << j.text();
  EXPECT_EQ(j.lines.back(), "error " + std::to_string(WebView::ENGINE_ERROR_ID) +
                                " the web view helper was killed by signal 9");
  EXPECT_EQ(host->runningHelpers(), 0u);
}

// Windowed: the helper's window sits over the launcher's at the viewport.
// The web view over the launcher's window: where xwininfo finds the two on
// a private X server of the given screen, for a device of w x h pixels.
struct Placed {
  // -1 means that xwininfo printed no such field, for example because it found no window.
  int launcherX = -1, launcherY = -1;
  int x = -1, y = -1, width = -1, height = -1;
  bool viewable = false;
  std::string info;
};

Placed placeViewOverWindow(const std::string& screen, int w, int h, Rectangle viewPort) {
  Placed p;
  vorn::test::PrivateXvfb x;
  if (!x.start(vorn::test::findXvfb(), screen)) {
    ADD_FAILURE() << "Xvfb did not start";
    return p;
  }
  const char* old = std::getenv("DISPLAY");
  // A copy, since setenv may invalidate what getenv returned. Afterwards the old pointer only
  // tells whether DISPLAY was set at all.
  std::string saved = old ? old : "";
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  if (!std::getenv("VORN_TEST_VERBOSE")) DebugConsole::setStderrEnabled(false);

  TempDir dir;
  vorn::test::writeFile(dir / "accounts.json", kAccounts);
  std::filesystem::create_directories(dir / "content");
  BundleDevServer server((dir / "content").string(), {}, dir.str(), {"--accounts", (dir / "accounts.json").string()});
  // Declared outside the block because the windows exist only as long as the runtime: xwininfo has
  // to run inside it, and the text is read after it.
  std::string geometry, launcher;
  {
    desktop::DesktopRuntimeOptions o;
    o.display = desktop::DesktopRuntimeOptions::Display::Window;
    o.storageDir = dir / "storage";
    o.cacheDir = dir / "cache";
    o.handleSignals = false;
    o.webViewHelper = helperPath();
    desktop::DeviceProfile profile;
    profile.screenWidth = w;
    profile.screenHeight = h;
    o.profile = profile;
    desktop::DesktopRuntime runtime(o);
    EXPECT_TRUE(runtime.windowed());
    auto view = WebView::create();
    view->setStage(runtime.stage().get());
    view->setViewPort(viewPort);
    // Completion of the page ends run() with 0 while both windows are still open for measuring.
    view->addEventListener(Event::COMPLETE, [&](Event&) { runtime.finish(0); });
    view->loadURL(server.origin() + "/mobile/index.html");
    runtime.setTimeout(20000);
    EXPECT_EQ(runtime.run(), 0) << runtime.finishReason();
    geometry = vorn::test::runShell("xwininfo -display " + x.display() + " -name 'VornZone web view'").out;
    launcher = vorn::test::runShell("xwininfo -display " + x.display() + " -name VornZone").out;
  }
  // Reads the number after the first occurrence of a label; atoi skips the spaces between. A
  // missing label gives -1.
  auto field = [](const std::string& info, const std::string& name) {
    auto at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
  };
  p.launcherX = field(launcher, "Absolute upper-left X:");
  p.launcherY = field(launcher, "Absolute upper-left Y:");
  p.x = field(geometry, "Absolute upper-left X:");
  p.y = field(geometry, "Absolute upper-left Y:");
  p.width = field(geometry, "Width:");
  p.height = field(geometry, "Height:");
  p.viewable = geometry.find("IsViewable") != std::string::npos;
  p.info = geometry + launcher;

  DebugConsole::setStderrEnabled(true);
  unsetenv("SDL_VIDEODRIVER");
  if (old)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
  return p;
}

TEST(DesktopRuntimeWebView, TheViewSitsOverTheLaunchersWindowAtTheViewport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "SDL's X11 libraries keep allocations that LeakSanitizer reports";
#endif
  if (vorn::test::findXvfb().empty() || access(helperPath().c_str(), X_OK) != 0 ||
      access("/usr/bin/xwininfo", X_OK) != 0)
    GTEST_SKIP() << "no Xvfb, xwininfo or vornzone-webview";
  struct Case {
    const char* what;
    std::string screen;
    int width, height;
    Rectangle viewPort;
    int x, y, w, h;  // expected, in window pixels from the window's corner
  };
  // The first device fits its screen, so viewport and window pixels are the same. In the second,
  // 200, 800 and 600 times 0.475 give 95, 380 and 285, and 100 gives 47.5, which is expected as
  // 48.
  const Case cases[] = {
      {"a device that fits the screen", "1280x800x24", 640, 480, {100, 50, 400, 300}, 100, 50, 400, 300},
      // Shown at 95 % of 600 / 1200: every stage pixel is 0.475 window pixels.
      {"a device twice the screen", "800x600x24", 1600, 1200, {200, 100, 800, 600}, 95, 48, 380, 285},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Placed p = placeViewOverWindow(c.screen, c.width, c.height, c.viewPort);
    ASSERT_GE(p.launcherX, 0) << p.info;
    // Measured from the launcher's own corner, so it does not matter where on the screen that
    // window was put.
    EXPECT_EQ(p.x, p.launcherX + c.x) << p.info;
    EXPECT_EQ(p.y, p.launcherY + c.y) << p.info;
    EXPECT_EQ(p.width, c.w) << p.info;
    EXPECT_EQ(p.height, c.h) << p.info;
    EXPECT_TRUE(p.viewable) << p.info;
  }
}

// Device keys pressed while the page has the keyboard come back to the
// launcher; other keys stay with the page.
TEST_F(HelperWebView, DeviceKeysPressedInThePageReachTheLauncher) {
  std::string xvfb = vorn::test::findXvfb();
  if (xvfb.empty() || access(helperPath().c_str(), X_OK) != 0) GTEST_SKIP() << "no Xvfb or no vornzone-webview";
  vorn::test::PrivateXvfb x;
  ASSERT_TRUE(x.start(xvfb));
  const char* old = std::getenv("DISPLAY");
  std::string saved = old ? old : "";
  // Has to be set before the helper starts, since with headless off its window opens on the
  // display named here.
  setenv("DISPLAY", x.display().c_str(), 1);

  HelperWebViewHost::Options o;
  o.headless = false;
  makeHost(o);
  std::vector<std::uint32_t> keys;
  host->setDeviceKeyHandler([&](std::uint32_t code) { keys.push_back(code); });
  startServer();
  Journal j;
  auto view = openView(j);
  const std::string page = server->origin() + "/mobile/index.html";
  view->loadURL(page);
  ASSERT_TRUE(runUntil([&] { return j.has("complete " + page); })) << j.text();

  // Escape, F1 and F3 should arrive as BACK, MENU and SEARCH. The letter is pressed first, so if
  // it were passed on it would head the list and the comparison would fail.
  ASSERT_TRUE(vorn::test::pressKeysInWindow(x.display(), "VornZone web view", {"a", "Escape", "F1", "F3"}));
  std::vector<std::uint32_t> expected = {KeyboardEvent::BACK, KeyboardEvent::MENU, KeyboardEvent::SEARCH};
  EXPECT_TRUE(runUntil([&] { return keys.size() >= 3; }, 5000));
  EXPECT_EQ(keys, expected);
  view->dispose();
  // The helper gets time to end while its X server is still running; x is destroyed when the test
  // returns.
  runUntil([&] { return host->runningHelpers() == 0; }, 5000);
  if (old)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

TEST(DesktopRuntimeWebView, TheRuntimeInstallsTheHelperHost) {
  vorn::test::ConsoleCapture console;
  if (!std::getenv("VORN_TEST_VERBOSE")) DebugConsole::setStderrEnabled(false);
  TempDir dir;
  desktop::DesktopRuntimeOptions o;
  o.display = desktop::DesktopRuntimeOptions::Display::Headless;
  o.storageDir = dir / "storage";
  o.cacheDir = dir / "cache";
  o.handleSignals = false;
  // Nothing exists at this path, so the error text shows that the option reached the host.
  o.webViewHelper = dir / "no-helper-here";
  {
    desktop::DesktopRuntime runtime(o);
    ASSERT_TRUE(WebView::isSupported());
    auto view = WebView::create();
    std::string error;
    // No page is loaded: the missing helper must be reported for a view that was merely created,
    // and that report ends the run.
    view->addTypedListener<ErrorEvent>(ErrorEvent::ERROR, [&](ErrorEvent& e) {
      error = e.text;
      runtime.finish(0);
    });
    runtime.setTimeout(5000);
    EXPECT_EQ(runtime.run(), 0);
    EXPECT_NE(error.find("no-helper-here is missing"), std::string::npos) << error;
  }
  // Support for web views goes away with the runtime that installed the host.
  EXPECT_FALSE(WebView::isSupported());
  EXPECT_TRUE(console.contains("HelperWebViewHost: the web view helper")) << "the failure reaches the log";
  DebugConsole::setStderrEnabled(true);
}

}  // namespace
