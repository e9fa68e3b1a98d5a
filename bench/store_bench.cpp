// Flushing the store after every small change, the launcher's update
// pattern (one registry record per written file): the journal store against
// rewriting the whole store file per flush (temporary file + rename), same
// records, same run. Printed at the end: how many times faster the journal
// is and how many times fewer bytes it writes.
//
//   build/release/bin/store_bench            (5,000 flushes per run)
//
// The "Synced" pair waits for the disk on every flush (fdatasync for the
// journal, fsync of the temporary file for the rewrite), which is what the
// durability setting of the store would cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/store/LocalStore.h"

namespace {

namespace fs = std::filesystem;
using vorn::platform::FileSystem;
using vorn::platform::LocalStore;
using Json = nlohmann::json;

// Both members of a pair get the same count, so the printed ratios compare equal work. The counts
// also shape the result: a rewrite puts out the records of all earlier flushes again, so its bytes
// grow roughly with the square of the count.
constexpr int kFlushes = 5000;
constexpr int kSyncedFlushes = 500;

// seconds gains one entry per loop pass, while bytes is overwritten and ends up as the last pass's
// total, not a sum.
struct Figures {
  std::vector<double> seconds;
  std::uint64_t bytes = 0;
};
// Keyed by the label a run is given. main() looks the results up under the same strings, so a
// label changed in one place has to change in the other.
std::map<std::string, Figures>& figures() {
  static std::map<std::string, Figures> f;
  return f;
}

class ScratchDir {
 public:
  // The random number in the name keeps runs apart, since create_directories accepts a directory
  // that already exists.
  ScratchDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("vorn-store-bench-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The nested braces make an object, not an array: record(7) is {"name":"lib/f7.bin"}.
Json record(int i) { return {{"name", "lib/f" + std::to_string(i) + ".bin"}}; }

void journalRun(benchmark::State& state, const char* label, bool synced, int flushes) {
  for (auto _ : state) {
    state.PauseTiming();
    ScratchDir dir;
    // Closing comes before the change of directory, so that no store left open by an earlier
    // benchmark is carried into this pass.
    LocalStore::closeAll();
    LocalStore::setDirectory(dir.path());
    LocalStore::setSyncEveryFlush(synced);
    state.ResumeTiming();
    // The ratios use this clock, not the benchmark library's own figure. It covers opening the
    // store as well as the sets and flushes.
    auto start = std::chrono::steady_clock::now();
    auto store = LocalStore::open("vornzone");
    auto registry = store->object("downloaded");
    for (int i = 0; i < flushes; ++i) {
      registry->set("f" + std::to_string(i), record(i));
      store->flush();
    }
    auto& f = figures()[label];
    f.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    f.bytes = store->bytesWritten();
    state.PauseTiming();
    LocalStore::closeAll();
    // The setting is static and would outlive this run; BM_OpenRegistry, for one, does not set it
    // itself.
    LocalStore::setSyncEveryFlush(false);
    state.ResumeTiming();
  }
  state.counters["bytes_written"] = static_cast<double>(figures()[label].bytes);
}

// The new content must be on disk before the rename gives it the real name, hence fsync first. The
// temporary file sits beside the target, so the rename stays within one file system and replaces
// the old file in one step.
void writeSynced(const fs::path& p, const std::string& text) {
  fs::path tmp = p;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // A short write counts as a failure; it is not continued.
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0)
    throw std::runtime_error("write failed");
  ::close(fd);
  if (::rename(tmp.c_str(), p.c_str()) != 0) throw std::runtime_error("rename failed");
}

// The whole store as one JSON file, rewritten on every flush.
void rewriteRun(benchmark::State& state, const char* label, bool synced, int flushes) {
  for (auto _ : state) {
    state.PauseTiming();
    ScratchDir dir;
    const fs::path file = dir.path() / "vornzone.json";
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    Json store = Json::object();
    // registry refers into store, so each record added below shows up in the next dump().
    Json& registry = store["downloaded"] = Json::object();
    std::uint64_t bytes = 0;
    for (int i = 0; i < flushes; ++i) {
      registry["f" + std::to_string(i)] = record(i);
      // Serialising is part of the timed cost of a flush. The first text is 43 bytes,
      // {"downloaded":{"f0":{"name":"lib/f0.bin"}}}, and the second 70, so two flushes count 113
      // bytes.
      std::string text = store.dump();
      if (synced)
        writeSynced(file, text);
      else
        FileSystem::writeFileAtomic(file, text);
      bytes += text.size();
    }
    auto& f = figures()[label];
    f.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    f.bytes = bytes;
  }
  state.counters["bytes_written"] = static_cast<double>(figures()[label].bytes);
}

// A warm start's opening: the store a complete update leaves, its registry
// holding a record per file (20,000 here), read from its snapshot.
void BM_OpenRegistry(benchmark::State& state) {
  // Filling the store happens before the loop and is not timed.
  ScratchDir dir;
  LocalStore::closeAll();
  LocalStore::setDirectory(dir.path());
  {
    // The inner block drops both handles before the loop starts closing and reopening the store.
    auto store = LocalStore::open("vornzone");
    auto registry = store->object("downloaded");
    // The remainder spreads the items over 150 folders, while the full index keeps every key
    // distinct: 151 becomes set1/item151. The check for 20000 records relies on that.
    for (int i = 0; i < 20000; ++i)
      registry->set("lib/graphics/gfx/low/characters/set" + std::to_string(i % 150) + "/item" + std::to_string(i) + ".arp",
                    {{"name", "lib/graphics/gfx/low/characters/set" + std::to_string(i % 150) + "/item" +
                                  std::to_string(i) + ".b79b55c7.arp"}});
    store->flushCompacting();
  }
  std::size_t records = 0;
  for (auto _ : state) {
    // Without this, later passes could meet the store still open in memory instead of reading it
    // from disk. The closing is therefore timed too.
    LocalStore::closeAll();
    records = LocalStore::open("vornzone")->object("downloaded")->size();
  }
  // The store is closed while its directory still exists; dir is removed when the function
  // returns.
  LocalStore::closeAll();
  if (records != 20000) state.SkipWithError("the registry did not read back whole");
}

void BM_JournalStore(benchmark::State& s) { journalRun(s, "journal", false, kFlushes); }
void BM_WholeFileRewrite(benchmark::State& s) { rewriteRun(s, "rewrite", false, kFlushes); }
void BM_JournalStoreSynced(benchmark::State& s) { journalRun(s, "journal synced", true, kSyncedFlushes); }
void BM_WholeFileRewriteSynced(benchmark::State& s) { rewriteRun(s, "rewrite synced", true, kSyncedFlushes); }

// Takes a copy, so sorting leaves the recorded order alone. With an even count it returns the
// upper middle value: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void printRatio(const char* what, const char* journal, const char* rewrite, int flushes) {
  auto& f = figures();
  // A benchmark filter can leave out one half of a pair; then nothing is printed. count() is used
  // because operator[] would insert an empty entry.
  if (!f.count(journal) || !f.count(rewrite)) return;
  double tj = median(f[journal].seconds), tr = median(f[rewrite].seconds);
  std::printf("%s, %d flushes: journal %.1f ms, %llu bytes; whole-file rewrite %.1f ms, %llu bytes\n", what, flushes,
              tj * 1e3, static_cast<unsigned long long>(f[journal].bytes), tr * 1e3,
              static_cast<unsigned long long>(f[rewrite].bytes));
  // Rewrite over journal in both ratios: 250 ms against 10 ms prints 25.0x. A zero divisor prints
  // 0.0.
  std::printf("  speed ratio: %.1fx faster; bytes ratio: %.1fx fewer bytes written\n", tj > 0 ? tr / tj : 0.0,
              f[journal].bytes ? static_cast<double>(f[rewrite].bytes) / static_cast<double>(f[journal].bytes) : 0.0);
}

}  // namespace

BENCHMARK(BM_OpenRegistry)->Unit(benchmark::kMillisecond);
// A fixed iteration count also keeps the library from making trial runs to find one, whose times
// would otherwise land in figures() too.
BENCHMARK(BM_JournalStore)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WholeFileRewrite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JournalStoreSynced)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeFileRewriteSynced)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  // Initialize takes the library's own flags out of argv, so whatever remains is reported as
  // unrecognized and ends the program with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printRatio("not synced", "journal", "rewrite", kFlushes);
  printRatio("synced every flush", "journal synced", "rewrite synced", kSyncedFlushes);
  return 0;
}
