// Kills the store benchmark of vornzone-tool (one flush per added record)
// with SIGKILL at random instants, some of them while it compacts, and checks
// after every kill that the store opens and "downloaded" holds exactly
// f0 ... f(m-1) for some m that never goes back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kTool = std::string(VORN_BIN_DIR) + "/vornzone-tool";

pid_t spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Size and change time of the journal and snapshot: differs from the value
// before a run once that run has flushed.
std::vector<long long> journalState(const fs::path& storeDir) {
  std::vector<long long> v;
  for (const char* name : {"vornzone.journal", "vornzone.snapshot"}) {
    struct stat st {};
    if (::stat((storeDir / name).c_str(), &st) == 0)
      v.insert(v.end(), {static_cast<long long>(st.st_size), static_cast<long long>(st.st_ino),
                         static_cast<long long>(st.st_mtim.tv_sec), static_cast<long long>(st.st_mtim.tv_nsec)});
    else
      v.insert(v.end(), {-1, -1, -1, -1});
  }
  return v;
}

bool compactionUnderWay(const fs::path& storeDir) {
  return fs::exists(storeDir / "vornzone.snapshot.tmp") || fs::exists(storeDir / "vornzone.journal.tmp");
}

// The size m of the prefix f0 ... f(m-1) that "downloaded" is, or -1 with a
// reason when it is anything else.
int registryPrefix(const nlohmann::json& store, std::string& why) {
  if (!store.is_object()) {
    why = "the dump is not an object";
    return -1;
  }
  if (!store.contains("downloaded")) return 0;
  const auto& reg = store["downloaded"];
  if (!reg.is_object()) {
    why = "\"downloaded\" is not an object";
    return -1;
  }
  const int m = static_cast<int>(reg.size());
  for (int i = 0; i < m; ++i) {
    std::string key = "f" + std::to_string(i);
    nlohmann::json expected = {{"name", "lib/" + key + ".bin"}};
    if (!reg.contains(key) || reg[key] != expected) {
      why = "\"downloaded\" holds " + std::to_string(m) + " records but not " + key + " as written";
      return -1;
    }
  }
  return m;
}

TEST(StoreKill, EveryKillLeavesAPrefixOfTheFlushedRecords) {
  ASSERT_TRUE(fs::exists(kTool)) << kTool;
  unsigned seed = std::random_device{}();
  if (const char* s = std::getenv("VORN_KILL_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  std::printf("seed %u (set VORN_KILL_SEED to repeat)\n", seed);
  std::mt19937 rng(seed);

  vorn::test::TempDir dir;
  const fs::path out = dir / "out.txt", err = dir / "err.txt";
  const int kills = 50;
  const auto deadline = Clock::now() + std::chrono::seconds(90);
  int done = 0, tornTails = 0, duringCompaction = 0, finished = 0;
  int lastPrefix = 0;
  fs::path storage;
  int block = -1;
  while (done < kills && Clock::now() < deadline) {
    // A fresh storage every ten kills, the same one in between: young stores
    // compact often and cheaply, long-lived ones rarely and at length.
    if (done / 10 != block) {
      block = done / 10;
      storage = dir / ("storage" + std::to_string(block));
      lastPrefix = 0;
    }
    const fs::path storeDir = storage / ".store";
    const auto before = journalState(storeDir);
    pid_t pid = spawn({kTool, "bench", "store", "--storage", storage.string(), "--count", "100000"}, dir / "bench.out",
                      dir / "bench.err");
    ASSERT_GT(pid, 0);
    // One kill in ten at any instant from the start (opening, the repairs of
    // the first flush); the others once flushing is under way, at a random
    // instant, and every fifth inside the next compaction.
    bool flushing = false;
    if (done % 10 != 3) {
      auto until = Clock::now() + std::chrono::seconds(10);
      while (!(flushing = journalState(storeDir) != before) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300000));
    if (flushing && done % 5 == 4) {
      auto until = Clock::now() + std::chrono::seconds(3);
      while (!compactionUnderWay(storeDir) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
    }
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!WIFSIGNALED(status)) {
      ++finished;  // the run ended before the kill: no instant was tested
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << vorn::test::readFile(dir / "bench.err");
      continue;
    }
    ++done;
    // Temporary files are cleared by a run's first flush, so once flushing
    // was seen any that remain are this run's.
    if (flushing && compactionUnderWay(storeDir)) ++duringCompaction;

    pid = spawn({kTool, "store", "dump", "--storage", storage.string()}, out, err);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string errText = vorn::test::readFile(err);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "kill " << done << ": " << errText;
    nlohmann::json dump = nlohmann::json::parse(vorn::test::readFile(out), nullptr, false);
    std::string why;
    int m = registryPrefix(dump, why);
    ASSERT_GE(m, 0) << "kill " << done << ": " << why;
    EXPECT_GE(m, lastPrefix) << "kill " << done << ": a completed flush was lost";
    lastPrefix = m;
    // A torn append is the one trace a kill may leave; a damaged snapshot or
    // a batch damaged in the middle would mean a write that was not atomic.
    if (errText.find("incomplete batch") != std::string::npos) ++tornTails;
    EXPECT_EQ(errText.find("damaged"), std::string::npos) << errText;
    EXPECT_EQ(errText.find("snapshot:"), std::string::npos) << errText;
  }
  std::printf("%d kills (%d during a compaction, %d left a torn append), %d runs finished first\n", done,
              duringCompaction, tornTails, finished);
  EXPECT_GE(done, 20) << "too few kills within the time bound";
  EXPECT_GT(duringCompaction, 0) << "no kill struck a compaction";
}

}  // namespace
