// Character creation end to end on the testing backend: the screen in the
// main container, the nickname typed and checked, the choices tapped, Play
// pressed, the requests and answers through a scripted transport.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/PreloadContext.h"
#include "platform/bundles/BundleManager.h"
#include "platform/display/Sprite.h"
#include "platform/testing/ScriptedHttpTransport.h"
#include "platform/values/Xml.h"
#include "signin/create/CreateController.h"
#include "signin/create/CreateEvent.h"
#include "toolkit/controls/radiobuttons/ComboBoxButton.h"
#include "unit/signin/SigninTestSupport.h"

using namespace vorn;
using signin::CreateController;
using Answer = platform::testing::ScriptedHttpTransport::Answer;
using Form = std::map<std::string, std::string>;

namespace {

const std::string kDomain = "https://w1.vornzone.example";
const std::string kCheck = kDomain + "/fcgi/check_nick.php";
const std::string kCreate = kDomain + "/fcgi/create.php";

// Each test builds on a stage holding main and a transport that calls every nickname free; the
// controller itself exists only after start(), so a test can script other answers first.
class CreateControllerTest : public test::SigninTest {
 protected:
  CreateControllerTest() {
    auto settings = std::make_shared<core::LauncherContext>();
    settings->publicWebHost = "https://www.vornzone.example";
    context->launcher = settings;
    context->parseXML(*platform::parseXml(
        "<config><serverPath>/vorn/</serverPath><authPage>/mobile/index.html</authPage>"
        "<domain>https://vornzone.example</domain><defaultShard>w1</defaultShard></config>"));
    stage->addChild(main);
    // An answer set with on() serves every later request to that address until another on()
    // replaces it, so a test changes it only to get a different verdict.
    http.on(kCheck, Answer::ok(R"({"code":1})"));
  }

  void start(const std::string& accaunt = "player@example.com") {
    // The new controller is built before the assignment destroys the old one. A test that starts
    // several in a loop has to dispose each first, or two screens would stand in main together.
    create = std::make_unique<CreateController>(main, authParams, context, accaunt, bundles);
    connects_ = create->listen(CreateController::CONNECT, [this](platform::Event&) { ++connects; });
    cancels_ = create->listen(CreateController::CANCEL, [this](platform::Event&) { ++cancels; });
    loop.stepFrame();
  }
  // Usable only between start() and dispose(), as the controller's view is null after that.
  signin::CreateView& view() { return *create->view(); }
  // The nickname typed and left alone until the server's answer is in.
  void nickname(const std::string& name) {
    tap(*view().nameGroup()->input());
    // The placeholder leaves the field one frame after the tap, so typing has to wait for it.
    loop.stepFrame();
    type(name);
    // The check goes out when the full pause of 1000 is over; 990 would send nothing.
    wait(1000);
    // Brings in an answer scripted without delay. One with a longer delay stays out, which the
    // pending case relies on.
    loop.advance(0);
  }
  void chooseServer(std::uint32_t index) {
    // The servers sit in a combo box: the first tap opens the list, the second picks from it and
    // closes it.
    tap(*view().serverGroup()->selectBox());
    tap(*view().serverGroup()->buttons().at(index));
  }
  void play() { tap(*view().playButton()); }
  std::vector<std::string> sent() const { return http.urls(); }
  // A map makes the comparison independent of the order of the fields. A field sent twice would
  // show once, with its first value.
  static Form form(const platform::URLRequest& r) { return Form(r.form.begin(), r.form.end()); }
  // Returns copies, so a result keeps its contents when more requests are recorded later.
  std::vector<platform::URLRequest> requestsTo(const std::string& url) const {
    std::vector<platform::URLRequest> out;
    for (const auto& r : http.requests())
      if (r.url == url) out.push_back(r);
    return out;
  }

  platform::testing::ScriptedHttpTransport http;
  platform::BundleManager bundles;
  std::shared_ptr<platform::Sprite> main = std::make_shared<platform::Sprite>();
  std::shared_ptr<core::PreloadContext> context = std::make_shared<core::PreloadContext>();
  // Shared with the controller, which writes the creation's answer into this same object. The
  // level of 5 and the shard w1 differ from the scripted answers, so a copied field can be told
  // from an untouched one.
  std::shared_ptr<nlohmann::json> authParams = std::make_shared<nlohmann::json>(
      nlohmann::json{{"created", false}, {"auser", "u-4711"}, {"asess", "s-0815"}, {"shard", "w1"}, {"level", 5},
                     {"gameField", "kept"}});
  // Declared after the transport, main, the context and authParams, so it is destroyed before
  // them; the listener handles below go before it in turn.
  std::unique_ptr<CreateController> create;
  int connects = 0;
  int cancels = 0;

 private:
  platform::ListenerHandle connects_;
  platform::ListenerHandle cancels_;
};

}  // namespace

TEST_F(CreateControllerTest, TheScreenGoesUpAtOnceUnderTheAccountBar) {
  start("player@example.com");
  ASSERT_EQ(main->numChildren(), 3);
  EXPECT_EQ(main->getChildAt(0), create->background());
  EXPECT_EQ(main->getChildAt(1), create->view());
  EXPECT_EQ(main->getChildAt(2), create->accauntView());  // on top
  EXPECT_TRUE(create->background()->smoothing());
  // From the bar's foot to the screen's, centred, covering: 555 units
  // high for a 500 high picture.
  auto bounds = create->background()->getBounds(stage.get());
  // With the top at 65 and a height of 555 the picture ends at 620, stretched by 555 / 500 = 1.11.
  // The width is only held to cover 0 to 1024 around the middle.
  EXPECT_EQ(bounds.y, 65);
  EXPECT_NEAR(bounds.height, 555, 0.5);
  EXPECT_LE(bounds.x, 0);
  EXPECT_GE(bounds.x + bounds.width, 1024);
  EXPECT_NEAR(bounds.x + bounds.width / 2, 512, 1);
  EXPECT_GE(create->view()->y(), 65);
  // (1024 - 607) / 2 is 208.5, which std::round takes to 209, so the form stands on a whole unit.
  EXPECT_EQ(create->view()->x(), std::round((1024 - 607) / 2.0));
  EXPECT_EQ(create->accauntView()->nameLabel()->text(), "player@example.com");
  // The rules link to the public web host.
  EXPECT_NE(view().rulesView()->text()->htmlText().find("https://www.vornzone.example/info/info/index.php?obj=cat&amp;id=7"),
            std::string::npos);
  // The rules start out accepted: one tap on the box withdraws the consent, and the other tests
  // can press Play without touching it.
  EXPECT_TRUE(view().rulesView()->success());
  // Every choice starts with one made at random.
  EXPECT_LT(view().fractionGroup()->currentId(), 2u);
  // The starting choice is random, so only its range can be checked here; tests that compare sent
  // values tap their own choices first.
  EXPECT_LT(view().avatarGroup()->currentId(), 6u);
  EXPECT_LT(view().serverGroup()->currentId(), 4u);
  for (const char* group : {"FractionGroup", "AvatarGroup", "ServerGroup"})
    EXPECT_TRUE(console.contains(std::string("RadioButtonGroup.selectRandom() [object ") + group + "] ")) << group;
  // The avatars in two columns of three: male on the left, female on the right.
  const auto& avatars = view().avatarGroup()->buttons();
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(avatars[i]->x(), i < 3 ? 0 : 88) << i;
    // Button 4 is held against button 1 and button 5 against button 2: the right column repeats
    // the rows of the left.
    EXPECT_EQ(avatars[i]->y(), avatars[i % 3]->y()) << i;
  }
  EXPECT_LT(avatars[0]->y(), avatars[1]->y());
  EXPECT_LT(avatars[1]->y(), avatars[2]->y());
  const auto& servers = view().serverGroup()->buttons();
  ASSERT_EQ(servers.size(), 4u);
  EXPECT_EQ(dynamic_cast<toolkit::ComboBoxButton&>(*servers[3]).text(), "Сервер Дельта");
}

TEST_F(CreateControllerTest, CheckThenCreateWithTheChosenValues) {
  start();
  nickname("Strelok");
  ASSERT_EQ(requestsTo(kCheck).size(), 1u);
  EXPECT_EQ(requestsTo(kCheck)[0].method, platform::URLRequest::Method::Post);
  EXPECT_EQ(form(requestsTo(kCheck)[0]), (Form{{"nick", "Strelok"}}));
  EXPECT_EQ(view().nameGroup()->message()->text(), "Отличный позывной!");

  // Fixed choices replace the random ones. Fraction button 0 is sent as 1, avatar button 4 as 10
  // with sex f, and server button 3 as 4.
  tap(*view().fractionGroup()->buttons()[0]);
  tap(*view().avatarGroup()->buttons()[4]);
  chooseServer(3);
  EXPECT_EQ(view().serverGroup()->currentId(), 3u);
  // The answer's name differs from the one typed and its auser from the one sent, so the checks
  // below show which values end up in authParams.
  http.on(kCreate, Answer::ok(R"({"shard":"w2","level":0,"anick":"Name","auser":"u-new"})"));
  play();
  loop.advance(0);

  auto creates = requestsTo(kCreate);
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(creates[0].method, platform::URLRequest::Method::Post);
  // The transport sees every value as text. The last two fields come from authParams, not from the
  // form.
  EXPECT_EQ(form(creates[0]), (Form{{"fraction_id", "1"}, {"avatar_id", "10"}, {"sex", "f"}, {"srv", "4"},
                                     {"nick", "Strelok"}, {"lang", "ru"}, {"auser", "u-4711"}, {"asess", "s-0815"}}));
  EXPECT_EQ(connects, 1);
  EXPECT_EQ((*authParams)["shard"], "w2");
  // A level of zero is a value like any other and replaces the 5; it must not be taken for a
  // missing field.
  EXPECT_EQ((*authParams)["level"], 0);
  EXPECT_EQ((*authParams)["anick"], "Name");
  EXPECT_EQ((*authParams)["gameField"], "kept");
  EXPECT_EQ((*authParams)["auser"], "u-4711");  // only the three fields are copied
  EXPECT_TRUE(console.contains("CreateController.hanldler_server_create"));
  bool created = false;
  for (const auto& line : console.lines()) created |= line.find("action=created") != std::string::npos;
  EXPECT_TRUE(created);
  // Neither the credentials sent nor the ones answered reach the log.
  for (const auto& line : console.lines()) {
    EXPECT_EQ(line.find("u-4711"), std::string::npos) << line;
    EXPECT_EQ(line.find("s-0815"), std::string::npos) << line;
    EXPECT_EQ(line.find("u-new"), std::string::npos) << line;
  }
}

TEST_F(CreateControllerTest, PlaySendsNothingUntilTheFormMayGo) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
  };
  // Each case puts one obstacle in the way of a form that could otherwise go. The pending one
  // scripts an answer 5000 away, so after the pause of 1000 the check is out but unanswered when
  // Play is pressed.
  std::vector<Case> cases{
      {"rules unticked", [this] {
         nickname("Valid");
         tap(*view().rulesView()->checkBox());
       }},
      {"nickname pending", [this] {
         http.on(kCheck, Answer::ok(R"({"code":1})").after(5000));
         nickname("Slow");
       }},
      {"nickname taken", [this] {
         http.on(kCheck, Answer::ok(R"({"code":2})"));
         nickname("Taken");
       }},
      {"nickname breaks a rule", [this] {
         tap(*view().nameGroup()->input());
         loop.stepFrame();
         type("a b");
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The script of the previous case is still in force, so the free verdict is put back before
    // each new screen.
    http.on(kCheck, Answer::ok(R"({"code":1})"));
    start();
    c.prepare();
    // Drops what the preparation logged, so that the refusal found below belongs to this press.
    console.clear();
    play();
    loop.advance(0);
    EXPECT_TRUE(requestsTo(kCreate).empty());
    EXPECT_TRUE(console.contains("Не все данные верны"));
    EXPECT_EQ(connects, 0);
    create->dispose();
    // Verdicts are kept for the whole run and outlive the form; without the reset a case could
    // start from the names of the one before.
    signin::InputNameGroup::resetForTesting();
  }
}

TEST_F(CreateControllerTest, ASecondPressWaitsForTheAnswerAndNothingChangesAfterConnect) {
  start();
  nickname("Strelok");
  http.on(kCreate, Answer::ok(R"({"shard":"w2","level":1,"anick":"Strelok"})").after(200));
  play();
  // Nothing has been answered yet, so this press and the one after 100 of the 200 must both be
  // swallowed while creating() holds.
  play();
  EXPECT_TRUE(create->creating());
  loop.advance(100);
  play();
  loop.advance(100);
  EXPECT_EQ(requestsTo(kCreate).size(), 1u);
  EXPECT_EQ(connects, 1);
  EXPECT_FALSE(create->creating());

  // The form is still up (the sign-in view has not taken it down yet): a
  // later press sends nothing, so no other answer can reach the result.
  http.on(kCreate, Answer::ok(R"({"shard":"w9","level":9,"anick":"Other"})"));
  // creating() is already false here, so something other than the request in flight has to hold
  // this press back. If it went out, the shard would turn into w9.
  play();
  loop.advance(0);
  EXPECT_EQ(requestsTo(kCreate).size(), 1u);
  EXPECT_EQ((*authParams)["shard"], "w2");
  EXPECT_EQ(connects, 1);
}

TEST_F(CreateControllerTest, AFailedCreationKeepsTheFormForAnotherPress) {
  start();
  nickname("Strelok");
  // A bad status, a broken connection and a good status with a body that isn't JSON count alike as
  // failures. Each must clear creating() and leave authParams alone, or the next press could not
  // send or would start from wrong data.
  for (auto failure : {Answer::withStatus(500), Answer::ioError(), Answer::ok("<html>busy</html>")}) {
    // once() answers a single request, so each round gets its own failure.
    http.once(kCreate, failure);
    play();
    loop.advance(0);
    EXPECT_EQ(connects, 0);
    EXPECT_FALSE(create->creating());
    EXPECT_EQ((*authParams)["shard"], "w1");
    EXPECT_TRUE(create->view()->playButton());
  }
  http.on(kCreate, Answer::ok(R"({"shard":"w3","level":2,"anick":"Strelok"})"));
  play();
  loop.advance(0);
  // Three failed presses and the one that succeeds make four requests.
  EXPECT_EQ(requestsTo(kCreate).size(), 4u);
  EXPECT_EQ(connects, 1);
  EXPECT_EQ((*authParams)["shard"], "w3");
}

TEST_F(CreateControllerTest, AnswerFieldsAreCopiedAsTheyComeAndMissingOnesGo) {
  struct Case {
    const char* answer;
    nlohmann::json expected;  // shard, level, anick; null: absent
  };
  // The three expected values form a JSON array in the order of fields. For {"level":3} the level
  // becomes 3 while the old shard w1 and anick are removed; a level sent as "7" stays text. An
  // array or a null has none of the fields, so all three go.
  for (Case c : {Case{R"({"level":3})", {nullptr, 3, nullptr}},
                 Case{R"({"shard":"w4","level":"7","anick":"Ник"})", {"w4", "7", "Ник"}},
                 Case{"[1,2]", {nullptr, nullptr, nullptr}}, Case{"null", {nullptr, nullptr, nullptr}}}) {
    SCOPED_TRACE(c.answer);
    *authParams = {{"auser", "u"}, {"asess", "s"}, {"shard", "w1"}, {"level", 5}, {"anick", "old"}};
    connects = 0;
    start();
    // From the second round on the name is already known as free, because nothing in this loop
    // resets the kept verdicts.
    nickname("Strelok");
    http.on(kCreate, Answer::ok(c.answer));
    play();
    loop.advance(0);
    // Any body that parses as JSON counts as a created character, even null; only an unreadable
    // one is a failure.
    EXPECT_EQ(connects, 1);
    const char* fields[] = {"shard", "level", "anick"};
    for (int i = 0; i < 3; ++i) {
      if (c.expected[i].is_null())
        EXPECT_FALSE(authParams->contains(fields[i])) << fields[i];
      else
        EXPECT_EQ((*authParams)[fields[i]], c.expected[i]) << fields[i];
    }
    create->dispose();
  }
}

TEST_F(CreateControllerTest, AFailedCheckShowsTheNameAsNotAllowed) {
  for (auto failure : {Answer::ioError(), Answer::ok("not json"), Answer::withStatus(404)}) {
    http.on(kCheck, failure);
    start();
    nickname("Broken");
    loop.advance(0);
    EXPECT_EQ(view().nameGroup()->message()->text(), "Недопустимый позывной");
    // A failed check is kept as code 0, just like a refusal by the server, hence the reset before
    // the same name is tried with the next failure.
    EXPECT_EQ(signin::InputNameGroup::cachedCode("Broken"), 0);
    create->dispose();
    signin::InputNameGroup::resetForTesting();
  }
}

TEST_F(CreateControllerTest, ACreationWaitsBehindACheckInFlight) {
  start();
  nickname("Alpha");  // free, kept
  http.on(kCheck, Answer::ok(R"({"code":1})").after(500));
  type("x");
  wait(1000);  // "Alphax" is being checked
  backspace();  // back to the free name: Play may go
  ASSERT_TRUE(view().nameGroup()->success());
  http.on(kCreate, Answer::ok(R"({"shard":"w2","level":0,"anick":"Alpha"})"));
  // The form lets this press through, as "Alpha" is known to be free, but checks and creations
  // share one queue and the check of "Alphax" still occupies it.
  play();
  loop.advance(0);
  EXPECT_TRUE(requestsTo(kCreate).empty());
  // The check's answer arrives at 500 and frees the queue; the creation then goes out and is
  // answered within the same advance.
  loop.advance(500);
  EXPECT_EQ(sent(), (std::vector<std::string>{kCheck, kCheck, kCreate}));
  // The name sent is the one in the field at the press, not the one checked last.
  EXPECT_EQ(form(requestsTo(kCreate)[0])["nick"], "Alpha");
  EXPECT_EQ(connects, 1);
}

TEST_F(CreateControllerTest, TheAccountBarsSocialButtonCancels) {
  start();
  tap(*create->accauntView()->socialButton());
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(connects, 0);
}

TEST_F(CreateControllerTest, DisposeTakesTheScreenDownAndDropsTheOutstandingRequest) {
  start();
  nickname("Strelok");
  http.on(kCreate, Answer::ok(R"({"shard":"w2","level":0,"anick":"Strelok"})").after(100));
  play();
  // Held here so that its bitmap can still be examined after the controller has let go of its
  // screen.
  auto background = create->background();
  create->dispose();
  EXPECT_EQ(main->numChildren(), 0);
  EXPECT_TRUE(background->bitmapData()->disposed());
  EXPECT_FALSE(create->view());
  // Runs past the 100 at which the answer was due: it must neither raise CONNECT nor touch
  // authParams.
  loop.advance(200);
  EXPECT_EQ(connects, 0);
  EXPECT_EQ((*authParams)["shard"], "w1");
  EXPECT_EQ(http.activeTransfers(), 0u);
  create->dispose();  // a second time: nothing
}

TEST_F(CreateControllerTest, TheListenerMayDropTheControllerOnConnect) {
  start();
  nickname("Strelok");
  http.on(kCreate, Answer::ok(R"({"shard":"w2","level":0,"anick":"Strelok"})"));
  // Destroys the controller from inside its own event, so nothing that runs after the listeners
  // return may use it.
  auto handle = create->listen(CreateController::CONNECT, [this](platform::Event&) {
    create->dispose();
    create.reset();
  });
  play();
  loop.advance(0);
  EXPECT_FALSE(create);
  EXPECT_EQ(main->numChildren(), 0);
  EXPECT_EQ((*authParams)["shard"], "w2");
  EXPECT_TRUE(uncaught.empty());
}

TEST_F(CreateControllerTest, TheFormTurnsTheChoicesIntoTheRequestsNumbers) {
  // The form alone, with a server that calls every name free at once.
  auto form = std::make_shared<signin::CreateView>("https://www.vornzone.example", bundles);
  stage->addChild(form);
  // The check event bubbles up from the nickname group, so listening on the form is enough.
  // Calling the callback inside the listener gives the verdict at once, with no transport.
  auto checks = form->listen<signin::CheckNickEvent>(signin::CheckNickEvent::CHECK, [](signin::CheckNickEvent& e) {
    e.callback(e.nick, {{"code", 1}});
  });
  std::vector<signin::CreateEvent> events;
  auto creates = form->listen<signin::CreateEvent>(signin::CreateEvent::CREATE, [&](signin::CreateEvent& e) {
    EXPECT_FALSE(e.bubbles());
    events.push_back(e);
  });
  loop.stepFrame();
  tap(*form->nameGroup()->input());
  loop.stepFrame();
  type("Ёжик");
  wait(1000);
  ASSERT_TRUE(form->nameGroup()->success());

  struct Case {
    std::uint32_t avatarIndex, fractionIndex, serverIndex;
    std::uint32_t avatar;
    const char* sex;
  };
  // The left column's buttons 0 to 2 give avatars 1 to 3, the right column's 3 to 5 give 9 to 11,
  // so button 3 becomes 3 + 6 = 9. Fractions and servers are simply the index plus one.
  for (Case c : {Case{0, 0, 0, 1, "m"}, Case{1, 1, 1, 2, "m"}, Case{2, 0, 2, 3, "m"}, Case{3, 1, 3, 9, "f"},
                 Case{4, 0, 3, 10, "f"}, Case{5, 1, 0, 11, "f"}}) {
    SCOPED_TRACE(c.avatarIndex);
    tap(*form->avatarGroup()->buttons()[c.avatarIndex]);
    tap(*form->fractionGroup()->buttons()[c.fractionIndex]);
    tap(*form->serverGroup()->selectBox());
    tap(*form->serverGroup()->buttons()[c.serverIndex]);
    EXPECT_FALSE(form->serverGroup()->isOpen());
    // The form raises an event for each press and doesn't lock itself; holding back a second
    // creation is the controller's part.
    events.clear();
    tap(*form->playButton());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].avatar, c.avatar);
    EXPECT_EQ(events[0].sex, c.sex);
    EXPECT_EQ(events[0].fraction, c.fractionIndex + 1);
    EXPECT_EQ(events[0].server, c.serverIndex + 1);
    EXPECT_EQ(events[0].nick, "Ёжик");
    // The chosen picture is opaque, the others at half opacity.
    for (const auto& b : form->avatarGroup()->buttons()) EXPECT_EQ(b->alpha(), b->id() == c.avatarIndex ? 1 : 0.5);
  }
  form->dispose();
  EXPECT_EQ(form->numChildren(), 0);
}
