// Every request the launcher makes against every way a server fails: the
// connection refused (reset before any answer, and once a server that is not
// there at all), status 500, garbage, an answer cut short and a server that
// stalls. vornzone headless on the signed demo content; the dev server puts
// one fault on one request kind. Each run must reach the point its stage
// leads to when that request fails, within its time-outs (the test settings
// shorten the archive's to 1.5 s and HTTP's idle one to 2 s), without a
// crash, with nothing wrong in the downloaded registry, no sign-in recorded
// that did not happen and no credential in anything it wrote.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/support/E2eSupport.h"
#include "support/TestSupport.h"

using namespace vorn;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kReady = "DemoGame: the camp screen is ready";
constexpr const char* kBackToStageB = "the game's controller is not available";
constexpr const char* kMapRetried = "the resources stage runs again in 1000 ms";
constexpr const char* kServiceSecret = "E2eTestSecretE2eTestSecret000000";
constexpr const char* kProfile = R"({"screen": {"width": 1280, "height": 720, "dpi": 240}})";
constexpr int kParallelRuns = 4;

// player one has no character, player two has one.
const char* const kAccounts = R"({"tokens": {
  "phone-id-token-player-one": {"created": false, "auser": "AUSER-ONE-7731", "asess": "ASESS-ONE-9f3a",
                                "shard": "", "level": 2, "uid": "10001"},
  "phone-id-token-player-two": {"created": true, "auser": "AUSER-TWO-5521", "asess": "ASESS-TWO-c0de",
                                "shard": "", "level": 7, "uid": "10002"}
}})";
const std::vector<std::string> kSecrets = {kServiceSecret, "phone-id-token-player-one", "phone-id-token-player-two",
                                           "AUSER-ONE-7731", "ASESS-ONE-9f3a", "AUSER-TWO-5521", "ASESS-TWO-c0de"};

// How the launcher is started for a case.
enum class Setup {
  Test,     // a test configuration: no sign-in
  SignIn,   // the device's one account, which has a character
  Create,   // the device's one account, without a character: the creation form
};

struct Case {
  std::string name;
  std::vector<std::string> faults;  // the dev server's --fault values
  Setup setup = Setup::Test;
  std::string until;                // the console text the run ends at
  std::vector<std::string> expect;  // in the console, in this order, before it
  bool gameRuns = false;
  bool noServer = false;            // the domain is a port nobody listens on
  std::string then;                 // script steps once the run is there, before it ends
  std::optional<std::string> config;  // the packaged configuration's text in place of the good one ("": none)
};

struct Outcome {
  int status = -1;
  bool killed = false;
  double seconds = 0;
  std::string log, stderrText;
  json store;
  e2e::RecordCheck records;
  std::vector<std::string> secrets;
  bool gameRan = false;
  std::string failure;  // the harness's own trouble
};

// The five faults as each request kind takes them. A transport failure
// (refused, 500, stall) and an answer that cannot be used (garbage, cut) may
// end a stage differently.
struct Kind {
  std::string name;  // the dev server's KIND; "bundle" uses the bundle's own modes
  Setup setup;
  std::string until;
  std::vector<std::string> onTransport, onBadAnswer;
  bool gameRuns;
  std::vector<std::string> alsoFaults;  // put on other kinds too, to reach this one
  std::string then = {};
};

// A port of 127.0.0.1 that nothing listens on: one the kernel just gave out
// and took back.
int closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

std::vector<Case> allCases() {
  const std::vector<Kind> kinds = {
      {"version", Setup::Test, kReady, {"action=versionError"}, {"action=versionError"}, true, {}},
      {"map", Setup::Test, kMapRetried,
       {"action=rewriterDownloadError", "the resources stage failed"},
       {"action=rewriterParseError", "the resources stage failed"}, false, {}},
      {"levels", Setup::Test, kReady, {"action=levelRewriterLoadError"}, {"action=levelRewriterParseError"}, true, {}},
      {"strings", Setup::Test, kReady, {"action=localeDownloadError"}, {"action=localeParseError"}, true, {}},
      {"bundle", Setup::Test, kReady, {"action=tarLoaded"}, {"action=tarTimeoutError", "action=tarLoaded"}, true, {}},
      // The module and the other stored files are asked for one by one only
      // when the archive did not bring them.
      {"module", Setup::Test, kBackToStageB,
       {"action=tarLoaded", "LoadInternalSWFModule", "Ошибка загрузки. Пробуем ещё раз."},
       {"action=tarLoaded", "LoadInternalSWFModule: VornMobileClasses.swf is not run:"}, false, {"status:503"}},
      // Three won battles make the game store the new level: the flush
      // that would carry a wrong record of a file asked for on demand.
      {"file", Setup::Test, kReady, {"action=tarLoaded"}, {"action=tarLoaded"}, true, {"status:503"},
       R"({"tapOn": "battle", "timeout": 5000}, {"tapOn": "battle"}, {"tapOn": "battle"},
          {"waitFor": "Новый уровень: 2", "timeout": 10000},)"},
      {"signin", Setup::SignIn, "", {"BaseAuthView.authErrorHandler( event)"},
       {"BaseAuthView.parseAuthData: the sign-in answer is not JSON"}, false, {}},
      {"nick", Setup::Create, "", {"InputNameGroup.message: Недопустимый позывной"},
       {"InputNameGroup.message: Недопустимый позывной"}, false, {}},
      {"create", Setup::Create, "", {"CreateController: the character was not created"},
       {"CreateController: the character was not created"}, false, {}},
  };
  struct Fault {
    std::string name, request, bundle;
    bool transport;
  };
  const std::vector<Fault> faults = {{"refused", "refuse", "reset:0", true},
                                     {"status 500", "status:500", "status:500", true},
                                     {"garbage", "garbage", "garbage", false},
                                     {"cut", "cut:5", "cut:5", false},
                                     {"stall", "stall:0", "stall:0", true}};
  std::vector<Case> cases;
  for (const auto& k : kinds)
    for (const auto& f : faults) {
      Case c;
      c.name = k.name + " " + f.name;
      c.faults = k.alsoFaults;
      c.faults.push_back(k.name == "bundle" ? f.bundle : f.request + "@" + k.name);
      c.setup = k.setup;
      c.expect = f.transport ? k.onTransport : k.onBadAnswer;
      // The sign-in kinds end where the failure leaves the view, which
      // stays on its screen: the run ends at the failure's own line.
      c.until = k.until.empty() ? c.expect.back() : k.until;
      c.gameRuns = k.gameRuns;
      c.then = k.then;
      cases.push_back(c);
    }
  // The configuration is no request to the server, but the application's
  // own file: missing, not XML, or cut short, the start goes on without a
  // domain (so the version cannot be asked for) and, without its test
  // element, to the sign-in, whose web page has no address either.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"configuration missing", ""},
           {"configuration garbage", "<html><body><p>not a configuration<br></body></html>"},
           {"configuration cut", "<?xml version=\"1.0\"?>\n<config>\n  <serverPath>/vo"}}) {
    Case c;
    c.name = name;
    c.config = text;
    c.expect = {"action=serverConfigError", "action=versionError", "BaseAuthView.accounts:",
                "WebAuthView: the configuration gives no sign-in page"};
    c.until = c.expect.back();
    cases.push_back(c);
  }
  Case gone;
  gone.name = "no server at all";
  gone.noServer = true;
  gone.until = kMapRetried;
  gone.expect = {"action=versionError", "action=rewriterDownloadError", "the resources stage failed"};
  cases.push_back(gone);
  return cases;
}

class ServerFaultMatrix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new test::TempDir();
    content_ = e2e::makeDemoContent(shared_->path(), "faults-1");
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }

  static Outcome run(const Case& c, const fs::path& dir) {
    Outcome o;
    try {
      fs::create_directories(dir);
      test::writeFile(dir / "accounts.json", kAccounts);
      std::vector<std::string> serverArgs = {"--accounts", (dir / "accounts.json").string()};
      for (const auto& f : c.faults) serverArgs.insert(serverArgs.end(), {"--fault", f});
      std::unique_ptr<e2e::DevServer> server;
      e2e::AppDir app;
      if (c.noServer) {
        app.domain = "http://127.0.0.1:" + std::to_string(closedPort());
      } else {
        server = std::make_unique<e2e::DevServer>(dir, content_.content, serverArgs);
        app.domain = server->url();
      }
      app.test = c.setup == Setup::Test;
      app.write(dir / "app");
      if (c.config && c.config->empty()) fs::remove(dir / "app/mobile-config.xml");
      if (c.config && !c.config->empty()) test::writeFile(dir / "app/mobile-config.xml", *c.config);

      std::string profile = kProfile;
      if (c.setup != Setup::Test) {
        json phone = json::parse(test::readFile(std::string(VORN_SOURCE_DIR) + "/examples/profiles/phone.json"));
        phone["extensions"]["com.tevo.QeSocial"]["calls"]["QES_googleGetAccounts"] = json::array(
            {c.setup == Setup::SignIn ? "player.two@gmail.com" : "player.one@gmail.com"});
        profile = phone.dump();
      }
      test::writeFile(dir / "profile.json", profile);
      std::vector<std::string> args = {"--headless", "--app-dir", (dir / "app").string(), "--storage",
                                       (dir / "storage").string(), "--cache", (dir / "cache").string(), "--profile",
                                       (dir / "profile.json").string(), "--call-log", (dir / "calls.log").string()};
      if (c.setup == Setup::Create) {
        std::string steps = R"([{"tapOn": "tf", "timeout": 30000}, {"type": "Стрелок"},)";
        if (c.faults.back().ends_with("@create"))
          steps += R"({"waitFor": "InputNameGroup.message: Отличный позывной!", "timeout": 20000},
                      {"tapOn": "PlayButton"},)";
        steps += R"({"waitFor": ")" + c.until + R"(", "timeout": 30000}, {"exit": 0}])";
        test::writeFile(dir / "script.json", steps);
        args.insert(args.end(), {"--script", (dir / "script.json").string()});
      } else if (!c.then.empty()) {
        test::writeFile(dir / "script.json",
                        R"([{"waitFor": ")" + c.until + R"(", "timeout": 30000},)" + c.then + R"({"exit": 0}])");
        args.insert(args.end(), {"--script", (dir / "script.json").string()});
      } else {
        args.insert(args.end(), {"--exit-when", c.until});
      }
      const auto started = std::chrono::steady_clock::now();
      auto r = e2e::runLauncher(dir, args, 45,
                                {{"VORN_SETTING_MODULE_PUBLIC_KEY", content_.publicKey},
                                 {"VORN_SETTING_TAR_TIMEOUT_MS", "1500"},
                                 {"VORN_SETTING_HTTP_IDLE_TIMEOUT_MS", "2000"},
                                 {"VORN_DEMO_GAME_MARKER", (dir / "game-ran").string()}});
      o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      o.status = r.status;
      o.killed = r.killed;
      o.log = r.log;
      o.stderrText = r.stderrText;
      o.gameRan = fs::exists(dir / "game-ran");
      server.reset();  // its request log is complete
      o.store = e2e::storeOf(dir / "storage");
      o.records = e2e::checkRecords(o.store, dir / "storage", content_.content / "vorn/rewriterMobile.js");
      o.secrets = e2e::secretsFound(dir, kSecrets);
    } catch (const std::exception& e) {
      o.failure = e.what();
    }
    return o;
  }

  static inline test::TempDir* shared_ = nullptr;
  static inline e2e::DemoContent content_;
  test::TempDir dir;
};

}  // namespace

TEST_F(ServerFaultMatrix, EveryRequestKindUnderEveryFaultEndsItsStageInTimeAndRecordsNothingWrong) {
  const auto cases = allCases();
  std::vector<Outcome> outcomes(cases.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kParallelRuns; ++w)
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < cases.size();) outcomes[i] = run(cases[i], dir / ("case-" + std::to_string(i)));
    });
  for (auto& t : workers) t.join();

  int passed = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Outcome& o = outcomes[i];
    SCOPED_TRACE(c.name + " (case-" + std::to_string(i) + ")");
    const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    ASSERT_EQ(o.failure, "");
    // Status 0: the run reached its point; 3 would be the launcher's own
    // time-out (a wait past every time-out), above 128 a crash.
    EXPECT_EQ(o.status, 0) << o.stderrText << "\n" << o.log;
    EXPECT_FALSE(o.killed);
    EXPECT_LT(o.seconds, 40);
    // Under the sanitizers undefined behaviour only prints.
    EXPECT_EQ(o.stderrText.find("runtime error:"), std::string::npos) << o.stderrText;
    std::size_t from = 0;
    for (const auto& text : c.expect) {
      const auto at = o.log.find(text, from);
      EXPECT_NE(at, std::string::npos) << "\"" << text << "\" missing after byte " << from << "\n" << o.log;
      if (at != std::string::npos) from = at;
    }
    EXPECT_EQ(o.gameRan, c.gameRuns) << o.log;
    for (const auto& wrong : o.records.wrong) ADD_FAILURE() << wrong;
    for (const auto& where : o.secrets) ADD_FAILURE() << where;
    if (c.setup != Setup::Test) {
      // A sign-in that did not complete leaves no trace of one.
      for (const char* key : {"connectType", "prevGoogleAcaunt", "domain"})
        EXPECT_FALSE(o.store.contains(key)) << key << ": " << o.store.dump();
    }
    if (!c.gameRuns) {
      EXPECT_EQ(o.log.find("action=enterGame"), std::string::npos);
    }
    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == failuresBefore) ++passed;
    std::printf("[ fault    ] %-28s status %d, %.1f s, %zu records\n", c.name.c_str(), o.status, o.seconds,
                o.records.recorded.size());
  }
  std::printf("[ fault    ] %d of %zu fault cases passed\n", passed, cases.size());
}
