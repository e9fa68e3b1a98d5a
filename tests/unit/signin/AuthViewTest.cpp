// The sign-in views on the testing backend: the device's accounts and
// tokens from a scripted social extension, the game server on a scripted
// transport, the web sign-in page in a scripted web view, the store in a
// temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/VornMobileAppAndroid.h"
#include "bridges/qesocial/QeSocial.h"
#include "core/PreloadContext.h"
#include "core/StoreKeys.h"
#include "platform/app/Application.h"
#include "platform/bundles/BundleManager.h"
#include "platform/display/Sprite.h"
#include "platform/store/LocalStore.h"
#include "platform/testing/ScriptedHttpTransport.h"
#include "platform/testing/ScriptedWebViewHost.h"
#include "platform/values/Xml.h"
#include "signin/BaseAuthView.h"
#include "signin/ConnectType.h"
#include "signin/GoogleAuthView.h"
#include "signin/WebAuthView.h"
#include "signin/accaunt/AccauntsWindow.h"
#include "signin/accaunt/NativAccauntIcon.h"
#include "signin/accaunt/SocialButton.h"
#include "signin/create/CreateController.h"
#include "startup/BuildSettings.h"
#include "support/NativeScript.h"
#include "unit/signin/SigninTestSupport.h"

using namespace vorn;
using nlohmann::json;
using platform::testing::ScriptedWebView;
using Answer = platform::testing::ScriptedHttpTransport::Answer;
using Form = std::map<std::string, std::string>;
using signin::GoogleAuthView;
using signin::WebAuthView;
using Keys = core::StoreKeys;

namespace {

const std::string kAuth = "https://w1.vornzone.example/fcgi/google_jwt_auth.php";
const std::string kPage = "https://w1.vornzone.example/mobile/index.html";
// Handed to the launcher settings by the constructor; the web view tests expect it back as the one
// entry of closePages().
const std::string kOauth = "https://oauth.maker.example/success.html";
const std::string kClient = "000000000000-unit.apps.googleusercontent.example";
// The order counts: tests tap buttons()[1] and expect boris, while row 0, anna, is the one chosen
// from the start.
const std::vector<std::string> kTwo = {"anna@example.com", "boris@example.com"};
// The credentials of the scripted answers: none may reach the log.
const char* const kSecrets[] = {"tok-anna-1f2e", "tok-boris-3c4d", "AUSER-77aa", "ASESS-99bb", "ASESS%2Bweb"};

// Holds the scripted surroundings and counts what a view does to them: results, exits, splash
// events, errors and keys. Tests script the answers first, then call start() or build a view by
// hand, and read the counters. Counters and recorded calls add up within a test, so a test that
// loops over cases resets those it compares.
class AuthViewTest : public test::SigninTest {
 protected:
  // Members are constructed before this body runs, so the scripted extension, transport and web
  // host are in place before QeSocial::Init() and before any view is made.
  AuthViewTest() {
    // The store is shared by the whole process, so whatever is still open gets closed before the
    // directory moves to this test's folder.
    platform::LocalStore::closeAll();
    platform::LocalStore::setDirectory(dir / "store");
    auto& app = platform::Application::instance();
    // Exit requests are only counted. The refusal case expects exactly one, the other cases of
    // that test none.
    app.setExitHandler([this](int) { ++exits; });
    uncaught_ = app.listen<platform::UncaughtErrorEvent>(platform::UncaughtErrorEvent::UNCAUGHT_ERROR,
                                                         [this](platform::UncaughtErrorEvent& e) {
                                                           e.preventDefault();
                                                           // The texts are kept for two checks: that the right
                                                           // error was raised, and in expectNoSecretLogged()
                                                           // that no credential is quoted in it.
                                                           errors.push_back(e.text());
                                                         });
    // Whatever the controller would do with the keys, after the view.
    keys_ = app.listen<platform::KeyboardEvent>(platform::KeyboardEvent::KEY_DOWN,
                                                [this](platform::KeyboardEvent& e) { controllerKeys.push_back(e.keyCode); });
    bridges::qesocial::QeSocial::Init();
    auto settings = std::make_shared<core::LauncherContext>();
    settings->oauthSuccessUrl = kOauth;
    context->launcher = settings;
    context->parseXML(*platform::parseXml(
        "<config><serverPath>/vorn/</serverPath><authPage>/mobile/index.html</authPage>"
        "<domain>https://vornzone.example</domain><defaultShard>w1</defaultShard>"
        "<googleId>" + kClient + "</googleId></config>"));
    stage->addChild(main);
    // Listened for on the stage, not on a view, so one listener serves all the views a test makes
    // in turn.
    splash_ = stage->listen(signin::BaseAuthView::HIDE_SPLASH, [this](platform::Event&) { ++splashHidden; });
    // The default is two accounts, which with an empty store leads to the chooser. Tests that want
    // to go straight to the token set a single account before start().
    accounts(kTwo);
  }
  ~AuthViewTest() override {
    // The order matters: the view goes first, while the extension and the store it works with
    // still exist, then the loop runs out what is pending, and only then are the services closed.
    // The temporary folder is a member and goes after this body, when the store is already closed.
    if (view) view->destruct();
    view.reset();
    loop.drain();
    bridges::qesocial::QeSocial::dispose();
    platform::LocalStore::closeAll();
    platform::Application::instance().resetForTesting();
  }

  // No value is sent as JSON null and an empty vector as [], two different answers of the device.
  // Both are expected to end on the web page.
  void accounts(std::optional<std::vector<std::string>> list) {
    social.answer("QES_googleGetAccounts", list ? json(*list) : json());
  }
  // Opens the store under the name the views use, so a test can prepare keys before login() and
  // read back what a view saved.
  std::shared_ptr<platform::LocalStore> store() { return platform::LocalStore::open(Keys::STORE_NAME); }
  // A view on the main container, logged in, past the frame of its wait.
  void start() {
    // Replaces the previous view without destructing it, so a test that starts twice calls
    // destruct() on the first one itself.
    view = std::make_shared<GoogleAuthView>(main, context, bundles);
    // Attached before login(), so that no result is missed. The handle of an earlier view is
    // overwritten, but the connects counter goes on from where it was.
    connects_ = view->listen(core::IAuthView::CONNECT, [this](platform::Event&) { ++connects; });
    view->login();
    loop.stepFrame();
  }
  // Returns a fresh copy of the calls recorded since the last clearCalls(), so the count runs on
  // over several views in one test.
  std::vector<test::NativeScript::Call> tokenRequests() const {
    return social.callsOf("QES_googlePlusGetIdentificationToken");
  }
  // The device's answer to the token request.
  void token(const std::optional<std::string>& value) {
    // A missing value is sent as "token": null, which the view treats as a failed native sign-in
    // and answers with the web page.
    social.emit("googlePlusIdentificationToken",
                json{{"socialId", 6}, {"token", value ? json(*value) : json()}}.dump());
    loop.drain();
  }
  // Through the token to the server's answer.
  void signInWith(const std::string& answer, const std::string& tok = "tok-anna-1f2e") {
    // The answer is scripted before the token arrives, because the token sets off the request. The
    // extra frame is needed too: start() ends with the account chosen, and the token is asked for
    // one frame later. advance(0) then delivers the server's answer without moving the clock.
    http.on(kAuth, Answer::ok(answer));
    loop.stepFrame();
    token(tok);
    loop.advance(0);
  }
  // The newest web view, so its meaning shifts when the sign-in starts again. A test that needs
  // the earlier page keeps a reference to it first.
  ScriptedWebView& page() { return webHost.last(); }
  // As a map, the form compares equal whatever the order of its fields.
  static Form form(const platform::URLRequest& r) { return Form(r.form.begin(), r.form.end()); }
  // Looks through both the console and the collected error texts, since an error that quotes the
  // server's answer would give a credential away just as a log line would.
  void expectNoSecretLogged() {
    for (const auto& line : console.lines())
      for (const char* secret : kSecrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    for (const auto& e : errors)
      for (const char* secret : kSecrets) EXPECT_EQ(e.find(secret), std::string::npos) << e;
  }

  // Declared first and so destroyed last of these members, after everything that might still touch
  // the folder.
  test::TempDir dir;
  test::NativeScript social{bridges::qesocial::QeSocial::EXTENSION_ID};
  platform::testing::ScriptedHttpTransport http;
  platform::testing::ScriptedWebViewHost webHost;
  platform::BundleManager bundles;
  std::shared_ptr<platform::Sprite> main = std::make_shared<platform::Sprite>();
  std::shared_ptr<core::PreloadContext> context = std::make_shared<core::PreloadContext>();
  std::shared_ptr<GoogleAuthView> view;
  int connects = 0;
  int exits = 0;
  int splashHidden = 0;
  std::vector<std::string> errors;
  // The listener behind this is registered before any view exists. When it stays empty after Back,
  // the view got the key first although it came later.
  std::vector<std::uint32_t> controllerKeys;
  // Declared last and so destroyed first, before the counters and vectors their callbacks write
  // to.
  platform::ListenerHandle connects_, uncaught_, keys_, splash_;
};

}  // namespace

// Each row fills the store and the device's list, logs in and records which of three things comes
// up. Everything is taken down again at the end of a row, so the next one starts with an empty
// main container.
TEST_F(AuthViewTest, TheStoredWayAndTheDevicesAccountsChooseWhatComesFirst) {
  struct Case {
    const char* what;
    // In the order of the rows below: null means that the key is not stored at all, which differs
    // from a stored false.
    json way, level, previous, change;
    std::optional<std::vector<std::string>> device;
    std::string expected;  // "web", "chooser:N" (rows), "token:ACCOUNT"
  };
  const std::vector<std::string> one = {"anna@example.com"};
  const std::vector<Case> cases{
      {"fresh install, two accounts", nullptr, nullptr, nullptr, nullptr, kTwo, "chooser:2"},
      {"fresh install, one account", nullptr, nullptr, nullptr, nullptr, one, "token:anna@example.com"},
      {"previous account still there", "nativeGoogle", nullptr, "boris@example.com", false, kTwo, "token:boris@example.com"},
      {"previous account gone, two left", "nativeGoogle", nullptr, "olga@example.com", false, kTwo, "chooser:2"},
      {"previous account gone, one left", "nativeGoogle", nullptr, "olga@example.com", false, one, "token:anna@example.com"},
      {"stored way web", "web", nullptr, nullptr, false, kTwo, "web"},
      {"a level and no way", nullptr, 5, nullptr, nullptr, kTwo, "web"},
      {"a level and another way", "nativeApple", "5", nullptr, nullptr, kTwo, "web"},
      {"a level with this way", "nativeGoogle", 5, "anna@example.com", false, kTwo, "token:anna@example.com"},
      {"change of account, one account", nullptr, nullptr, nullptr, true, one, "chooser:1"},
      {"no accounts at all", nullptr, nullptr, nullptr, nullptr, std::nullopt, "web"},
      {"an empty list", nullptr, nullptr, nullptr, nullptr, std::vector<std::string>{}, "web"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto so = store();
    // Keys saved by the row before, such as the way and the previous account, would otherwise
    // decide this one.
    so->clear();
    for (auto [key, value] : {std::pair{Keys::CONNECT_TYPE, c.way}, std::pair{Keys::LEVEL, c.level},
                              std::pair{Keys::PREV_GOOGLE_ACAUNT, c.previous}, std::pair{Keys::CHANGE_ACCAUNTS, c.change}})
      if (!value.is_null()) so->set(key, value);
    accounts(c.device);
    // Calls of earlier rows are dropped, as both the token check and the "device asked" check look
    // at the whole record.
    social.clearCalls();
    // The host also keeps closed views in its list, so a web page in this row shows as a longer
    // list, not as a list that isn't empty.
    const std::size_t viewsBefore = webHost.views().size();
    splashHidden = 0;

    // Built by hand and not through start(), because the container has to be looked at between
    // login() and the first frame.
    view = std::make_shared<GoogleAuthView>(main, context, bundles);
    view->login();
    // The accounts are asked at once, shown at the next frame.
    EXPECT_EQ(main->numChildren(), 0);
    loop.stepFrame();
    std::string seen;
    if (webHost.views().size() > viewsBefore) {
      seen = "web";
      EXPECT_EQ(page().loads().size(), 1u);
      EXPECT_EQ(splashHidden, 1);
    } else if (auto chooser = view->accauntsWindow()) {
      seen = "chooser:" + std::to_string(chooser->accaunts().size());
      EXPECT_EQ(chooser->parent(), main.get());
      EXPECT_EQ(chooser->currentId(), 0u);  // the first row chosen
      EXPECT_EQ(splashHidden, 1);
    } else {
      // One more frame between choosing the account and asking for its token.
      EXPECT_TRUE(tokenRequests().empty());
      loop.stepFrame();
      ASSERT_EQ(tokenRequests().size(), 1u);
      // Copied, not bound by reference: tokenRequests() returns a temporary, which is gone at the
      // end of this statement.
      const auto args = tokenRequests()[0].args;
      seen = "token:" + args.at(0).get<std::string>();
      EXPECT_EQ(args.at(1), kClient);
      // The splash stays up while the token is awaited, as nothing is on screen yet; the web page
      // and the chooser each take it down once.
      EXPECT_EQ(splashHidden, 0);
    }
    EXPECT_EQ(seen, c.expected);
    const bool askedDevice = !social.callsOf("QES_googleGetAccounts").empty();
    // The device is left alone when the store alone settles on the web page, as for a stored "web"
    // with two accounts. Where the web page comes from a null or empty list, it must have been
    // asked. The nullopt test comes first so that c.device-> is not reached without a value.
    EXPECT_EQ(askedDevice, c.expected != "web" || c.device == std::nullopt || c.device->empty()) << "device asked";
    view->destruct();
    EXPECT_EQ(main->numChildren(), 0);
    view.reset();
    loop.drain();
  }
}

TEST_F(AuthViewTest, AnAccountWithACharacterSignsInAndTheAnswersShardMovesTheDomain) {
  accounts(std::vector<std::string>{"anna@example.com"});
  start();
  signInWith(R"({"result":"OK","created":true,"auser":"AUSER-77aa","asess":"ASESS-99bb","shard":"w3","level":7,
                 "forTheGame":{"clan":"Волки"}})");
  ASSERT_EQ(http.requests().size(), 1u);
  const auto& request = http.requests()[0];
  EXPECT_EQ(request.url, kAuth);
  EXPECT_EQ(request.method, platform::URLRequest::Method::Post);
  // The token travels as the single form field "data"; an added field would fail here.
  EXPECT_EQ(form(request), (Form{{"data", "tok-anna-1f2e"}}));

  ASSERT_EQ(connects, 1);
  const json& result = view->authParams();
  EXPECT_EQ(result["created"], true);
  EXPECT_EQ(result["level"], 7);  // the answer's own types
  EXPECT_EQ(result["auser"], "AUSER-77aa");
  EXPECT_EQ(result["forTheGame"]["clan"], "Волки");  // passed on untouched
  // The host moves from w1 to w3 by the answer's shard, and the result, the context and the store
  // have to agree on it.
  EXPECT_EQ(result["domain"], "https://w3.vornzone.example");
  EXPECT_EQ(context->domain(), "https://w3.vornzone.example");
  EXPECT_EQ(context->serverPath(), "https://w3.vornzone.example/vorn/");
  EXPECT_EQ(main->numChildren(), 0) << "no screen for an account that has its character";
  EXPECT_EQ(splashHidden, 0);

  // What a later start reads: flushed to disk.
  platform::LocalStore::closeAll();
  // After closeAll() this opens the store anew, so the values below come from the file and not
  // from the instance the view wrote to.
  auto so = store();
  EXPECT_EQ(so->get(Keys::CONNECT_TYPE), "nativeGoogle");
  EXPECT_EQ(so->get(Keys::PREV_GOOGLE_ACAUNT), "anna@example.com");
  EXPECT_EQ(so->get(Keys::CHANGE_ACCAUNTS), false);
  EXPECT_EQ(so->get(Keys::DOMAIN), "https://w3.vornzone.example");

  // Matched letter for letter, odd spellings included, so a change to a log text has to be made
  // here as well.
  for (const char* line : {"GoogleAuth.identificationTokenHandler", "GoogleAuth.createRequest",
                           "BaseAuthView.authCompleteHandler", "BaseAuthView.parseAuthData",
                           "GoogleAuthView.create_connectlHandler(event)", "TimeOperation, name: sendToServer"})
    EXPECT_TRUE(console.contains(line)) << line;
  // The address of the request may be logged; the token and the session values may not.
  EXPECT_TRUE(console.contains(kAuth));
  expectNoSecretLogged();
  // The result goes with destruct(); the controller has read it before.
  view->destruct();
  EXPECT_TRUE(view->authParams().is_null());
}

// The field is read loosely, not as a strict boolean: true, 1 and "yes" count as created, while
// false, 0, "", "0", null and a missing field bring the form.
TEST_F(AuthViewTest, WhatCreatedSaysDecidesWhetherTheCreationFormComes) {
  struct Case {
    // Pasted into the answer as it stands, so "null" gives a field holding JSON null, while
    // nullptr leaves the field out.
    const char* created;  // JSON text, or none
    bool form;
  };
  for (Case c : {Case{"true", false}, Case{"1", false}, Case{"\"yes\"", false}, Case{"false", true}, Case{"0", true},
                 Case{"\"\"", true}, Case{"\"0\"", true}, Case{"null", true}, Case{nullptr, true}}) {
    SCOPED_TRACE(c.created ? c.created : "absent");
    // The store isn't cleared between cases. That does no harm: a completed sign-in leaves anna as
    // the previous account, and she is the device's only one, so each case goes straight to the
    // token.
    accounts(std::vector<std::string>{"anna@example.com"});
    connects = 0;
    splashHidden = 0;
    start();
    // No shard in this answer, so the context stays on w1 and the next case's request still meets
    // the script on kAuth.
    std::string answer = R"({"auser":"AUSER-77aa","asess":"ASESS-99bb")";
    if (c.created) answer += std::string(R"(,"created":)") + c.created;
    signInWith(answer + "}");
    EXPECT_EQ(connects, c.form ? 0 : 1);
    EXPECT_EQ(static_cast<bool>(view->createController()), c.form);
    EXPECT_EQ(splashHidden, c.form ? 1 : 0);
    view->destruct();
    EXPECT_EQ(main->numChildren(), 0);
    view.reset();
    loop.drain();
  }
}

// Three shards meet here: w1 from the config, w2 from the sign-in answer and w4 from the creation.
// The last one has to end up in the result and in the store.
TEST_F(AuthViewTest, ANewAccountGoesThroughCreationAndTheCreatedShardIsTheOneThatCounts) {
  // Both creation scripts are answered on w1, although the sign-in answer names w2: that shard
  // does not move the requests of the form.
  const std::string check = "https://w1.vornzone.example/fcgi/check_nick.php";
  const std::string create = "https://w1.vornzone.example/fcgi/create.php";
  http.on(check, Answer::ok(R"({"code":1})"));
  http.on(create, Answer::ok(R"({"shard":"w4","level":0,"anick":"Стрелок"})"));
  accounts(std::vector<std::string>{"anna@example.com"});
  start();
  signInWith(R"({"result":"OK","created":false,"auser":"AUSER-77aa","asess":"ASESS-99bb","shard":"w2","level":0})");
  auto creation = view->createController();
  ASSERT_TRUE(creation);
  EXPECT_EQ(creation->accauntName(), "anna@example.com");
  EXPECT_EQ(creation->authParams(), view->authParamsPtr()) << "one result, changed in place";
  EXPECT_EQ(splashHidden, 1);

  // The field is tapped first so that the typed text goes into it.
  tap(*creation->view()->nameGroup()->input());
  type("Стрелок");
  // The verdict on the name comes only after a pause in typing. A second lets the check go out,
  // and advance(0) brings in its answer, code 1, shown as the message below.
  wait(1000);
  loop.advance(0);
  EXPECT_EQ(creation->view()->nameGroup()->message()->text(), "Отличный позывной!");
  tap(*creation->view()->playButton());
  loop.advance(0);

  ASSERT_EQ(connects, 1);
  const json& result = view->authParams();
  // The sign-in answer said false; the finished creation turns it to true in the same result.
  EXPECT_EQ(result["created"], true);
  EXPECT_EQ(result["anick"], "Стрелок");
  EXPECT_EQ(result["shard"], "w4");
  EXPECT_EQ(result["domain"], "https://w4.vornzone.example");
  EXPECT_FALSE(view->createController());
  EXPECT_EQ(main->numChildren(), 0) << "the form is taken down";
  auto so = store();
  EXPECT_EQ(so->get(Keys::CONNECT_TYPE), "nativeGoogle");
  EXPECT_EQ(so->get(Keys::PREV_GOOGLE_ACAUNT), "anna@example.com");
  EXPECT_EQ(so->get(Keys::DOMAIN), "https://w4.vornzone.example");
  expectNoSecretLogged();
}

TEST_F(AuthViewTest, TheChooserSignsInWithTheChosenRowOrLeavesForTheWebPage) {
  start();
  // Held by the test as well, so the window can still be examined after the view has let go of it.
  auto chooser = view->accauntsWindow();
  ASSERT_TRUE(chooser);
  // Row 0 is chosen from the start, so only a tap on row 1 proves that the choice is what gets
  // signed in.
  tap(*chooser->buttons()[1]);
  tap(*chooser->playButton());
  EXPECT_FALSE(view->accauntsWindow());
  EXPECT_EQ(chooser->parent(), nullptr);
  EXPECT_FALSE(chooser->playButton()) << "disposed";
  EXPECT_EQ(view->accauntName(), "boris@example.com");
  signInWith(R"({"created":true,"shard":"w2"})", "tok-boris-3c4d");
  ASSERT_EQ(tokenRequests().size(), 1u);
  EXPECT_EQ(tokenRequests()[0].args.at(0), "boris@example.com");
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(store()->get(Keys::PREV_GOOGLE_ACAUNT), "boris@example.com");
  view->destruct();
  view.reset();

  // The social button, after another row was chosen: no account, the web page.
  store()->clear();
  // Needs the store emptied just above: with boris saved as the previous account the view would
  // ask for his token and no chooser would appear.
  start();
  chooser = view->accauntsWindow();
  ASSERT_TRUE(chooser);
  tap(*chooser->buttons()[1]);
  tap(*chooser->socialButton());
  EXPECT_FALSE(view->accauntsWindow());
  EXPECT_EQ(main->numChildren(), 0);
  ASSERT_TRUE(view->webAuthView());
  EXPECT_EQ(webHost.openViews(), 1u);
  // Two frames are as long as a chosen account takes to reach its token request, so a wrong one
  // would show up by now. The single call counted below is the one from the first half.
  loop.stepFrames(2);
  EXPECT_EQ(tokenRequests().size(), 1u) << "no token asked for";
}

// Each case starts at the point where the token is awaited and ends the sign-in in its own way.
// None may report a result or leave the view waiting; web tells whether the web page takes over.
TEST_F(AuthViewTest, EveryWayOutOfTheNativeSignInEndsAsItShould) {
  struct Case {
    const char* what;
    std::function<void()> act;
    bool web;
    std::string logged;
  };
  // The lambdas go through the fixture's view member when called, so they act on the view that the
  // loop has just started.
  const std::vector<Case> cases{
      {"no token", [this] { token(std::nullopt); }, true, "identificationTokenHandler. ERROR token"},
      {"the creation form's social button",
       [this] {
         http.on(kAuth, Answer::ok(R"({"created":false,"auser":"AUSER-77aa","asess":"ASESS-99bb"})"));
         token("tok-anna-1f2e");
         loop.advance(0);
         // An ASSERT here leaves just the lambda; the checks in the loop still run afterwards.
         ASSERT_TRUE(view->createController());
         tap(*view->createController()->accauntView()->socialButton());
         EXPECT_FALSE(view->createController());
       },
       true, "GoogleAuth.createRequest"},
      {"a refusal",
       [this] {
         // A refusal by the server asks the application to exit and opens no web page, unlike a
         // missing token.
         http.on(kAuth, Answer::ok(R"({"result":"FAIL","error":"token expired"})"));
         token("tok-anna-1f2e");
         loop.advance(0);
         EXPECT_EQ(exits, 1);
       },
       false, "token expired"},
      {"a failed request",
       [this] {
         http.on(kAuth, Answer::ioError());
         token("tok-anna-1f2e");
         loop.advance(0);
       },
       false, "BaseAuthView.authErrorHandler( event)"},
      {"an answer that is not JSON",
       [this] {
         // The body carries a session value on purpose: the error has to name the problem without
         // quoting the answer, which expectNoSecretLogged() checks through errors.
         http.on(kAuth, Answer::ok("<html>AUSER-77aa</html>"));
         token("tok-anna-1f2e");
         loop.advance(0);
         ASSERT_EQ(errors.size(), 1u);
         EXPECT_NE(errors[0].find("the sign-in answer is not JSON"), std::string::npos) << errors[0];
       },
       false, "BaseAuthView.parseAuthData"},
      {"an answer that is no object",
       [this] {
         // Valid JSON this time, but an array, so it passes the parser and has to be stopped by
         // the check for an object, with a different text.
         http.on(kAuth, Answer::ok(R"(["AUSER-77aa"])"));
         token("tok-anna-1f2e");
         loop.advance(0);
         ASSERT_EQ(errors.size(), 1u);
         EXPECT_NE(errors[0].find("not an object"), std::string::npos) << errors[0];
       },
       false, "BaseAuthView.parseAuthData"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One account and an empty store take each case straight to the token, without the chooser.
    accounts(std::vector<std::string>{"anna@example.com"});
    store()->clear();
    console.clear();
    errors.clear();
    exits = 0;
    connects = 0;
    const std::size_t viewsBefore = webHost.views().size();
    start();
    // start() brings the choice of the account, this second frame the request for its token.
    loop.stepFrame();
    c.act();
    EXPECT_TRUE(console.contains(c.logged)) << c.logged;
    EXPECT_EQ(connects, 0);
    EXPECT_FALSE(view->waitingForToken());
    EXPECT_EQ(webHost.views().size() > viewsBefore, c.web);
    if (c.web) {
      EXPECT_EQ(page().loads().size(), 1u);
      EXPECT_EQ(main->numChildren(), 0) << "nothing native left on screen";
    }
    // The two sides must differ. For the refusal it is true against exits == 0 being false, for
    // the others false against true, so an exit comes with the refusal and nowhere else. Going
    // through std::string compares the text, not the pointers.
    EXPECT_NE(c.what == std::string("a refusal"), exits == 0);
    expectNoSecretLogged();
    view->destruct();
    view.reset();
    loop.drain();
  }
}

TEST_F(AuthViewTest, TheWebPageSignsInThroughTheOauthPageAndItsResultAddress) {
  store()->set(Keys::CONNECT_TYPE, "web");
  // Stored so that the end of the test can show that a web sign-in removes it.
  store()->set(Keys::PREV_GOOGLE_ACAUNT, "anna@example.com");
  // Moves the clock before the view is made, as the address takes its time stamp from it.
  loop.advance(1234);
  start();
  ASSERT_EQ(webHost.views().size(), 1u);
  EXPECT_TRUE(social.callsOf("QES_googleGetAccounts").empty()) << "the device is not asked";
  auto& web = page();
  // Read before the clock moves on below, so this is the stamp the view must keep when it loads
  // the page a second time.
  const std::string address = kPage + "?time=" + std::to_string(loop.calendarTime());
  EXPECT_EQ(view->webAuthView()->authPage(), address);
  ASSERT_EQ(web.loads(), std::vector<std::string>{address});
  EXPECT_EQ(web.placement(), (ScriptedWebView::Placement{{0, 0, 1024, 620}, true}));
  EXPECT_EQ(view->webAuthView()->closePages(), std::vector<std::string>{kOauth});

  // Before the first page has completed nothing is looked at.
  web.startNavigation(address);
  web.changeInPage("https://w1.vornzone.example/mobile/auth.html?shard=w9");
  web.changeInPage(address + "#form");
  web.complete();
  EXPECT_EQ(connects, 0);
  loop.advance(1000);  // the time stamp stays the one of the view's making
  // The form's answer passes through the maker's OAuth page.
  web.navigate("https://w1.vornzone.example/mobile/index.html?go=1", {kOauth + "?code=ASESS-99bb"});
  ASSERT_EQ(web.loads().size(), 2u);
  EXPECT_EQ(web.loads()[1], address) << "back to the sign-in page, the same address";
  EXPECT_EQ(connects, 0);
  web.navigate("https://w1.vornzone.example/mobile/auth.html?shard=w3&level=7&auser=AUSER-77aa&asess=ASESS%2Bweb&flag");

  ASSERT_EQ(connects, 1);
  const json& result = view->authParams();
  EXPECT_EQ(result["shard"], "w3");
  // Values from an address stay text: "7" here, where the JSON answer of the native way gives the
  // number 7.
  EXPECT_EQ(result["level"], "7");
  // The escape is not decoded, so %2B remains as it is.
  EXPECT_EQ(result["asess"], "ASESS%2Bweb") << "as it stood in the address";
  EXPECT_TRUE(result.contains("flag") && result["flag"].is_null());
  // On the web way a missing "created" does not bring the creation form, as it would after a
  // native sign-in; the result is reported at once.
  EXPECT_FALSE(result.contains("created"));
  EXPECT_EQ(result["domain"], "https://w3.vornzone.example");
  EXPECT_TRUE(web.closed());
  EXPECT_EQ(web.placements().back().visible, false);
  EXPECT_FALSE(view->webAuthView());
  auto so = store();
  // The way is saved again and the previous Google account dropped, so the next start goes to the
  // web page without asking the device.
  EXPECT_EQ(so->get(Keys::CONNECT_TYPE), "web");
  EXPECT_FALSE(so->has(Keys::PREV_GOOGLE_ACAUNT));
  EXPECT_EQ(so->get(Keys::CHANGE_ACCAUNTS), false);
  EXPECT_EQ(so->get(Keys::DOMAIN), "https://w3.vornzone.example");
  EXPECT_TRUE(console.contains("CommonApi.onLocationChange"));
  // The result address may be logged up to its query; the query holds the credentials.
  EXPECT_TRUE(console.contains("https://w1.vornzone.example/mobile/auth.html"));
  expectNoSecretLogged();
  for (const auto& line : console.lines()) EXPECT_EQ(line.find("code="), std::string::npos) << line;
}

TEST_F(AuthViewTest, AResultAddressWithoutAQueryIsAnErrorAndThePageStays) {
  store()->set(Keys::CONNECT_TYPE, "web");
  start();
  // A first page has to be completed before addresses are looked at, so the faulty one comes as
  // the second.
  page().navigate(kPage);
  page().navigate("https://w1.vornzone.example/mobile/auth.html");
  EXPECT_EQ(connects, 0);
  ASSERT_EQ(errors.size(), 1u);
  // The error reaches the application's uncaught error event, and the page stays open, so the user
  // isn't left without a sign-in.
  EXPECT_NE(errors[0].find("the result address has no query"), std::string::npos);
  EXPECT_FALSE(page().closed());
  ASSERT_TRUE(view->webAuthView());
}

TEST_F(AuthViewTest, AFirstPageThatIsAlreadyTheResultSignsIn) {
  store()->set(Keys::CONNECT_TYPE, "web");
  start();
  // The result address turns up within the very first navigation and still counts, unlike the
  // in-page changes before the first page has completed in the test above.
  page().navigate(kPage, {"https://w1.vornzone.example/mobile/auth.html?shard=w2&level=3"});
  ASSERT_EQ(connects, 1);
  EXPECT_EQ(view->authParams()["level"], "3");
}

TEST_F(AuthViewTest, BackOnTheWebPageGoesBackThroughThePagesThenStartsAgain) {
  store()->set(Keys::CONNECT_TYPE, "web");
  start();
  auto& app = platform::Application::instance();
  // Two pages are opened so that there is one to go back to.
  page().navigate(kPage);
  page().navigate("https://w1.vornzone.example/mobile/register.html");

  // With a page to go back to: the page goes back, the controller hears nothing.
  EXPECT_FALSE(app.keyDown(platform::KeyboardEvent::BACK));
  EXPECT_EQ(page().backRequests(), 1);
  EXPECT_TRUE(controllerKeys.empty());
  // Returns to the first page, so that the next Back has nowhere left to go.
  page().goBack();
  // Menu and other keys go on to the controller.
  EXPECT_TRUE(app.keyDown(platform::KeyboardEvent::MENU));
  EXPECT_TRUE(app.keyDown(65));
  EXPECT_EQ(controllerKeys, (std::vector<std::uint32_t>{platform::KeyboardEvent::MENU, 65}));

  // On the first page: "cancel", the sign-in starts again, and with the way
  // stored as "web" that is a new page.
  auto& first = page();
  EXPECT_FALSE(app.keyDown(platform::KeyboardEvent::BACK));
  // Still the two keys from before: this Back was kept from the controller too.
  EXPECT_EQ(controllerKeys.size(), 2u);
  EXPECT_TRUE(first.closed());
  // Two views were made in all, and just one of them is open, so the old page is closed and not
  // left behind the new one.
  ASSERT_EQ(webHost.views().size(), 2u);
  EXPECT_EQ(webHost.openViews(), 1u);
  EXPECT_EQ(page().loads().size(), 1u);
  EXPECT_EQ(connects, 0);

  // Once destructed the view takes no key at all.
  view->destruct();
  EXPECT_TRUE(app.keyDown(platform::KeyboardEvent::BACK));
  EXPECT_EQ(controllerKeys.back(), platform::KeyboardEvent::BACK);
  EXPECT_EQ(webHost.openViews(), 0u);
}

TEST_F(AuthViewTest, BackOnTheFirstPageWithoutAStoredWayGoesBackToTheDevicesAccounts) {
  accounts(std::nullopt);
  start();  // no accounts: the web page
  ASSERT_EQ(webHost.views().size(), 1u);
  // Changed before the key is pressed, since starting again asks the device at once.
  accounts(kTwo);  // an account appeared meanwhile
  platform::Application::instance().keyDown(platform::KeyboardEvent::BACK);
  // No second web view was made, so page() is still the one that Back has closed.
  EXPECT_TRUE(page().closed());
  loop.stepFrame();
  EXPECT_TRUE(view->accauntsWindow()) << "the way is chosen again";
}

TEST_F(AuthViewTest, DestructTakesEverythingDownAndLateAnswersFindNobody) {
  accounts(std::vector<std::string>{"anna@example.com"});
  // With the frame below this gets as far as the token request, so destruct() meets a view that
  // waits for the device.
  start();
  loop.stepFrame();
  ASSERT_TRUE(view->waitingForToken());
  view->destruct();
  EXPECT_FALSE(view->waitingForToken());
  // Scripted so that a late token, if it still found the view, would lead to a full sign-in and
  // raise connects.
  http.on(kAuth, Answer::ok(R"({"created":true})"));
  token("tok-anna-1f2e");
  loop.advance(0);
  EXPECT_TRUE(http.requests().empty());
  EXPECT_EQ(connects, 0);

  // With the chooser up, and with a request out.
  view = std::make_shared<GoogleAuthView>(main, context, bundles);
  // Setting the list after the view is made is early enough, because the device is asked in
  // login().
  accounts(kTwo);
  view->login();
  loop.stepFrame();
  auto chooser = view->accauntsWindow();
  ASSERT_TRUE(chooser);
  view->destruct();
  EXPECT_EQ(main->numChildren(), 0);
  EXPECT_FALSE(chooser->playButton());

  // With the way and the account stored, the two accounts of the device bring no chooser, and two
  // frames lead to the token request.
  store()->set(Keys::PREV_GOOGLE_ACAUNT, "anna@example.com");
  store()->set(Keys::CONNECT_TYPE, "nativeGoogle");
  view = std::make_shared<GoogleAuthView>(main, context, bundles);
  connects_ = view->listen(core::IAuthView::CONNECT, [this](platform::Event&) { ++connects; });
  view->login();
  loop.stepFrames(2);
  // The delay keeps the request open when destruct() comes. The clock then runs to 1000 ms, well
  // past the 500, so an answer that was not cancelled would be noticed.
  http.on(kAuth, Answer::ok(R"({"created":true})").after(500));
  token("tok-anna-1f2e");
  EXPECT_EQ(http.activeTransfers(), 1u);
  view->destruct();
  loop.advance(1000);
  EXPECT_EQ(connects, 0);
  EXPECT_EQ(http.activeTransfers(), 0u);
}

namespace {

// The base's template steps, reached as a subclass would.
class BareAuthView : public signin::BaseAuthView {
 public:
  using BaseAuthView::BaseAuthView;
  // Calls a step by its name, so the test can use one list both for the calls and for the expected
  // messages. An unknown name does nothing and would be reported as "no error".
  void run(const std::string& name) {
    if (name == "readPrevAccaunt") readPrevAccaunt();
    if (name == "savePrevAccaunt") savePrevAccaunt();
    if (name == "requestAccounts") requestAccounts();
    if (name == "requestIdentificationToken") requestIdentificationToken();
    if (name == "createRequest") createRequest();
  }
};

}  // namespace

// The base has no usable default for these steps; each one throws, and the message names the step
// a subclass has to supply.
TEST_F(AuthViewTest, TheBasesTemplateStepsMustBeOverrided) {
  auto bare = std::make_shared<BareAuthView>(main, context, bundles);
  for (const char* name :
       {"readPrevAccaunt", "savePrevAccaunt", "requestAccounts", "requestIdentificationToken", "createRequest"}) {
    SCOPED_TRACE(name);
    try {
      bare->run(name);
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
      // For createRequest this gives "Method BaseAuthView.createRequest must be overrided"; the
      // text is compared whole.
      EXPECT_EQ(std::string(e.what()), std::string("Method BaseAuthView.") + name + " must be overrided");
    }
  }
  // login() on the bare base reaches requestAccounts for a fresh install.
  EXPECT_THROW(bare->login(), std::logic_error);
  bare->destruct();
}

TEST_F(AuthViewTest, TheGoogleViewIsTheNativeGoogleWayWithItsIconAndClient) {
  // A 3 by 3 bitmap is set first, so that the width of 44 below can only come from the icon the
  // Google view sets for itself.
  signin::NativAccauntIcon::setIconBitmap([] {
    return std::make_shared<platform::Bitmap>(std::make_shared<platform::BitmapData>(3, 3));
  });
  view = std::make_shared<GoogleAuthView>(main, context, bundles);
  EXPECT_EQ(view->connectType(), signin::ConnectType::NATIVE_GOOGLE);
  // These texts are also what the store holds under CONNECT_TYPE, so changing one would make the
  // ways saved earlier unreadable.
  EXPECT_EQ(std::string(signin::ConnectType::WEB), "web");
  EXPECT_EQ(std::string(signin::ConnectType::NATIVE_APPLE), "nativeApple");
  EXPECT_EQ(view->clientId(), kClient);
  // Made after the view, as it has to pick up the icon set by then.
  signin::NativAccauntIcon icon;
  EXPECT_EQ(icon.bitmap()->width(), 44) << "the Google+ icon, not the one set before";
  EXPECT_TRUE(icon.bitmap()->smoothing());
}

// Needs no fixture, since both functions are static and work on the text alone.
TEST(WebAuthResult, TheQueryOfTheResultAddressBecomesTheFields) {
  struct Case {
    const char* address;
    json fields;
  };
  // How the text is cut: at '?', then '&', then '=', and further parts are dropped. So a=1=2 gives
  // a "1", and a=1?b=2 gives just a. A name without '=' gets null, a value without a name goes
  // under the empty key, and nothing is decoded: neither %D0%92 nor the plus changes.
  for (Case c : {Case{"https://h/mobile/auth.html?shard=w3&level=7", {{"shard", "w3"}, {"level", "7"}}},
                 Case{"https://h/mobile/auth.html?a=1=2&b", {{"a", "1"}, {"b", nullptr}}},
                 Case{"https://h/mobile/auth.html?a=1?b=2", {{"a", "1"}}},
                 Case{"https://h/mobile/auth.html?nick=%D0%92+x&&=v", {{"nick", "%D0%92+x"}, {"", "v"}}},
                 Case{"https://h/mobile/auth.html?", json::object()}}) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(WebAuthView::parseResult(c.address), c.fields);
  }
  // A missing '?' is an error, while a '?' with nothing behind it, as in the last row above, gives
  // an empty object.
  EXPECT_THROW(WebAuthView::parseResult("https://h/mobile/auth.html"), std::invalid_argument);
  EXPECT_EQ(WebAuthView::withoutQuery("https://h/a.html?auser=x"), "https://h/a.html");
}

namespace {

// Opens up just what the test needs of the controller: the method that makes the view and the
// launcher settings.
class AndroidProbe : public app::VornMobileAppAndroid {
 public:
  using VornMobileAppAndroid::createAuthView;
  // Gives a reference into the controller, so it is valid only as long as the controller lives.
  const core::LauncherContext& settings() const { return *_launcherContext; }
};

}  // namespace

TEST_F(AuthViewTest, TheAndroidControllerSignsInWithTheDevicesGoogleAccounts) {
  ::setenv("VORN_SETTING_OAUTH_SUCCESS_URL", kOauth.c_str(), 1);
  startup::BuildSettings::reload();
  // Has to be made between the two reloads: it takes the address from the build settings while the
  // variable is set, and must still have it after the variable is gone.
  auto controller = std::make_shared<AndroidProbe>();
  ::unsetenv("VORN_SETTING_OAUTH_SUCCESS_URL");
  // Puts the settings back without the variable, so later tests in this process don't see this
  // address.
  startup::BuildSettings::reload();
  auto made = controller->createAuthView();
  auto google = std::dynamic_pointer_cast<GoogleAuthView>(made);
  ASSERT_TRUE(google);
  EXPECT_EQ(google->connectType(), "nativeGoogle");
  // The web page's way back from the maker's page comes from the build.
  EXPECT_EQ(controller->settings().oauthSuccessUrl, kOauth);
  // This view isn't held in the fixture's view member, so the destructor would not take it down.
  made->destruct();
}
