// vornzone killed (SIGKILL) at random instants between its start and the
// game's first screen, on an empty storage root each time, then started
// normally on what the killed run left. After the kill every record of the
// downloaded registry names a whole, correct file and the values the
// launcher does not own are still in the store; the normal start reaches
// the game with every file of a whole run recorded and correct.
//
// The number of kills is VORN_STARTUP_KILLS (20; 6 when CI is set) and the
// instants come from VORN_STARTUP_KILL_SEED (a fresh seed otherwise); the
// seed is printed, so a failing run can be repeated.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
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
constexpr const char* kProfile = R"({"screen": {"width": 1280, "height": 720, "dpi": 240}})";
constexpr int kParallelRuns = 4;
// Keys the launcher reads but never writes: a kill must not take them away.
const json kKept = {{"rated", true}, {"lastRate", 1766534400000}};

unsigned long envNumber(const char* name, unsigned long fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  return std::strtoul(v, nullptr, 10);
}

struct KillOutcome {
  long instantMs = 0;
  bool killed = false;  // false: the run had reached the game before the instant
  std::vector<std::string> problems;
  std::size_t recordedAfterKill = 0;
};

class StartupKill : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new test::TempDir();
    content_ = e2e::makeDemoContent(shared_->path(), "kills-1");
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }

  std::vector<std::string> args(const fs::path& storage) const {
    return {e2e::binary("vornzone"), "--headless", "--app-dir", (dir / "app").string(), "--storage",
            storage.string(), "--cache", (storage.string() + "-cache"), "--profile", (dir / "profile.json").string(),
            "--exit-when", kReady, "--timeout", "60"};
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> env(const fs::path& storage) const {
    return {{"VORN_SETTING_MODULE_PUBLIC_KEY", content_.publicKey},
            {"VORN_DEMO_GAME_MARKER", (storage.string() + "-game-ran")}};
  }
  // The store as the player left it before this start.
  void seed(const fs::path& storage) const {
    for (const auto& [key, value] : kKept.items()) {
      auto r = test::runShell(test::shellQuote(e2e::binary("vornzone-tool")) + " store set --storage " +
                              test::shellQuote(storage.string()) + " " + key + " " + test::shellQuote(value.dump()) +
                              " 2>&1");
      if (r.status != 0) throw std::runtime_error("store set: " + r.out);
    }
  }
  // What the store must hold whatever happened: the kept keys, and only
  // records that name correct files. Returns the problems.
  std::vector<std::string> checkStore(const fs::path& storage, json* store, e2e::RecordCheck* records) const {
    std::vector<std::string> problems;
    try {
      *store = e2e::storeOf(storage);
    } catch (const std::exception& e) {
      return {std::string("the store cannot be read: ") + e.what()};
    }
    for (const auto& [key, value] : kKept.items())
      if (!store->contains(key) || (*store)[key] != value)
        problems.push_back(key + " was lost from the store: " + store->dump());
    *records = e2e::checkRecords(*store, storage, content_.content / "vorn/rewriterMobile.js");
    problems.insert(problems.end(), records->wrong.begin(), records->wrong.end());
    return problems;
  }

  // One start from an empty storage root, killed at the instant, then a
  // normal start on what it left.
  KillOutcome killAndRestart(const fs::path& storage, long instantMs, const std::vector<std::string>& wanted) const {
    KillOutcome o;
    o.instantMs = instantMs;
    try {
      seed(storage);
      {
        e2e::ChildProcess p(args(storage), dir.path(), storage.filename().string() + "-killed", env(storage));
        std::this_thread::sleep_for(std::chrono::milliseconds(instantMs));
        o.killed = p.running();
      }  // SIGKILL, if it still runs
      json store;
      e2e::RecordCheck records;
      for (auto& p : checkStore(storage, &store, &records)) o.problems.push_back("after the kill: " + p);
      o.recordedAfterKill = records.recorded.size();

      fs::remove(storage.string() + "-game-ran");
      e2e::ChildProcess again(args(storage), dir.path(), storage.filename().string() + "-again", env(storage));
      const int status = again.wait(std::chrono::seconds(80));
      if (status != 0) o.problems.push_back("the start after the kill ended with " + std::to_string(status) + ": " +
                                            again.stderrText());
      // Under the sanitizers undefined behaviour only prints.
      if (again.stderrText().find("runtime error:") != std::string::npos)
        o.problems.push_back("undefined behaviour in the start after the kill: " + again.stderrText());
      if (!fs::exists(storage.string() + "-game-ran")) o.problems.push_back("the game did not run after the kill");
      for (auto& p : checkStore(storage, &store, &records)) o.problems.push_back("after the restart: " + p);
      if (records.recorded != wanted)
        o.problems.push_back("after the restart " + std::to_string(records.recorded.size()) + " files are recorded, " +
                             std::to_string(wanted.size()) + " after a whole run");
    } catch (const std::exception& e) {
      o.problems.push_back(e.what());
    }
    return o;
  }

  static inline test::TempDir* shared_ = nullptr;
  static inline e2e::DemoContent content_;
  test::TempDir dir;
};

}  // namespace

TEST_F(StartupKill, KilledAnywhereFromTheSplashToTheGameTheNextStartReachesTheGameWithEveryFileCorrect) {
  // The archive at 3 MB/s: the update, where files are written and
  // recorded, takes most of a start instead of a tenth of it.
  e2e::DevServer server(dir.path(), content_.content, {"--fault", "drip:3000000"});
  e2e::AppDir app;
  app.domain = server.url();
  app.write(dir / "app");
  test::writeFile(dir / "profile.json", kProfile);

  // A whole start, to know how long one takes and what it records.
  const fs::path whole = dir / "storage-whole";
  seed(whole);
  const auto t0 = std::chrono::steady_clock::now();
  e2e::ChildProcess reference(args(whole), dir.path(), "whole", env(whole));
  ASSERT_EQ(reference.wait(std::chrono::seconds(80)), 0) << reference.stderrText();
  const auto wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  json store;
  e2e::RecordCheck records;
  for (const auto& p : checkStore(whole, &store, &records)) ADD_FAILURE() << p;
  const std::vector<std::string> wanted = records.recorded;
  ASSERT_GT(wanted.size(), 10u) << store.dump();

  const unsigned long kills = envNumber("VORN_STARTUP_KILLS", std::getenv("CI") ? 6 : 20);
  const unsigned long seedValue = envNumber("VORN_STARTUP_KILL_SEED", std::random_device{}());
  std::printf("[ kills    ] %lu kills over %lld ms, VORN_STARTUP_KILL_SEED=%lu\n", kills,
              static_cast<long long>(wholeMs.count()), seedValue);
  std::mt19937 rng(static_cast<std::mt19937::result_type>(seedValue));
  std::uniform_int_distribution<long> instant(0, wholeMs.count());
  std::vector<long> instants(kills);
  for (auto& t : instants) t = instant(rng);

  std::vector<KillOutcome> outcomes(kills);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kParallelRuns; ++w)
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < instants.size();)
        outcomes[i] = killAndRestart(dir / ("storage-" + std::to_string(i)), instants[i], wanted);
    });
  for (auto& t : workers) t.join();

  int killed = 0, survived = 0;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const auto& o = outcomes[i];
    SCOPED_TRACE("kill " + std::to_string(i) + " at " + std::to_string(o.instantMs) + " ms");
    for (const auto& p : o.problems) ADD_FAILURE() << p;
    killed += o.killed;
    if (o.killed && o.problems.empty()) ++survived;
    std::printf("[ kills    ] kill %2zu at %5ld ms: %s, %zu files recorded at the kill, %s\n", i, o.instantMs,
                o.killed ? "killed" : "had reached the game", o.recordedAfterKill,
                o.problems.empty() ? "the next start is whole" : "FAILED");
  }
  std::printf("[ kills    ] %d of %d kills survived (%lu instants, seed %lu)\n", survived, killed, kills, seedValue);
  // The instants fall inside a whole start, so most of them find it running.
  EXPECT_GT(killed, static_cast<int>(kills) / 2);
}
