// The resource update against the plainest way to fetch the same files:
// `curl -s -X POST --data "file=...&file=..." {domain}/bundle | tar -x` of the
// very names the update asked for, from the same vornzone-devserver on
// 127.0.0.1, in the same run. Corpora made with vornzone-tool corpus and
// vornpack: 5,000 files of about 200 MB with a resource-like size spread,
// 20,000 files of 1-4 KB, and 80,000 of 1-4 KB for the growth from 20,000.
//
//   build/release/bin/update_bench [--reps=N] [--corpora=big,20k,80k] [--bin=DIR]
//
// --bin takes the tools from another build (an older commit's, to compare);
// the corpus is made with that build's tools too.
//
// Each repetition runs the pipeline and then vornzone-tool update into an
// empty storage root (version, resource map, level list, the download, every
// file written atomically, verified against the map's SHA-256 and recorded in
// the store), interleaved, and then, with everything stored, the update once
// more (the warm start: nothing to download) beside `vornzone-tool version`
// (the tool's own start), from the second start after the last update on
// (the first, which reads every folder the update wrote to, is shown on its
// own). Figures are medians over the repetitions:
//   ratio       update / pipeline                 goal: <= 0.5 (200 MB), <= 0.7 (20,000)
//   peak RSS    the update's, against 24 MB + the largest file (both corpora)
//   warm        warm start / the tool's start      goal: <= 3 at 20,000 files
//   growth      per-file time and memory at 80,000 over 20,000 files (linear: 1.0;
//               a failure above 1.25)
//   bare        `curl -o /dev/null` of the same request / pipeline: the floor any
//               client of this server reaches here (no goal; it tells how far a
//               ratio goal is from the transfer itself)
// Every goal that is missed prints a line starting with "FAIL"; the exit
// status is then 2.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>


extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kRssBaseMb = 24.0;
constexpr double kGrowthLimit = 1.25;

std::string g_bin = VORN_BIN_DIR;
std::string bin(const std::string& name) { return g_bin + "/" + name; }

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Run {
  int status = -1;
  double seconds = 0;
  double maxRssMb = 0;
};

Run spawnAndWait(const std::vector<std::string>& args, const fs::path& err) {
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) throw std::runtime_error("spawn " + args[0]);
  posix_spawn_file_actions_destroy(&fa);
  int st = 0;
  rusage ru{};
  wait4(pid, &st, 0, &ru);
  Run r;
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.maxRssMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
  return r;
}

class Server {
 public:
  Server(const fs::path& content, const fs::path& work) : log_(work / "requests.log") {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> a = {bin("vornzone-devserver"), "--content", content.string(), "--request-log", log_.string()};
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, (work / "devserver.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) throw std::runtime_error("devserver");
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.find("http://") == std::string::npos) throw std::runtime_error("devserver: " + readFile(work / "devserver.err"));
    origin_ = line.substr(line.find("http://"));
  }
  ~Server() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& origin() const { return origin_; }
  // Writes the form of the last bundle request in the log ("file=a&file=b")
  // to `form`; false when there is none yet. The log is read in pieces and
  // nothing of it is kept: a child's peak memory as wait4 reports it is never
  // below the parent's, so this process stays small.
  bool writeLastBundleForm(const fs::path& form) const {
    std::ifstream in(log_, std::ios::binary);
    const std::string start = "{\"form\":{\"file\":[";
    std::string out, current, name;
    bool found = false, inLine = false, inName = false, escape = false, lineStart = true;
    std::string head;
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      for (std::streamsize i = 0; i < in.gcount(); ++i) {
        const char c = buf[i];
        if (c == '\n') {
          if (inLine) {
            out.swap(current);
            found = true;
          }
          current.clear();
          head.clear();
          inLine = inName = escape = false;
          lineStart = true;
          continue;
        }
        if (lineStart) {
          head += c;
          if (head.size() == start.size()) {
            lineStart = false;
            inLine = head == start;
          }
          continue;
        }
        if (!inLine) continue;
        if (inName) {
          if (escape) {
            name += c;
            escape = false;
          } else if (c == '\\') {
            escape = true;
          } else if (c == '"') {
            current += (current.empty() ? "file=" : "&file=") + name;
            name.clear();
            inName = false;
          } else {
            name += c;
          }
        } else if (c == '"') {
          inName = true;
        } else if (c == ']') {
          inLine = false;
          out.swap(current);
          found = true;
          current.clear();
        }
      }
    }
    if (!found || out.empty()) return false;
    std::ofstream(form) << out;
    files_ = static_cast<std::size_t>(std::count(out.begin(), out.end(), '&') + 1);
    return true;
  }
  std::size_t files() const { return files_; }

 private:
  pid_t pid_ = -1;
  std::string origin_;
  fs::path log_;
  mutable std::size_t files_ = 0;
};

struct Kind {
  std::string id;     // as --corpora names it
  std::string label;
  std::vector<std::string> corpusArgs;
  double ratioGoal;   // 0: none
  bool rssGoal;
  double warmGoal;    // 0: none
};

const std::vector<Kind> kKinds = {
    {"big", "5,000 files, 200 MB", {"--files", "5000", "--total", "200M"}, 0.5, true, 0},
    {"20k", "20,000 files of 1-4 KB", {"--files", "20000", "--min", "1K", "--max", "4K"}, 0.7, true, 3.0},
    {"80k", "80,000 files of 1-4 KB", {"--files", "80000", "--min", "1K", "--max", "4K"}, 0, false, 0},
};

struct Figures {
  std::size_t files = 0;
  double largestMb = 0;
  double pipeline = 0, update = 0, ratio = 0, bare = 0;
  double peakRssMb = 0;
  double warm = 0, toolStart = 0, toolStartRssMb = 0;
  double firstWarm = 0;  // the first start after the update
};

class Corpus {
 public:
  explicit Corpus(const Kind& kind) : kind_(kind) {
    dir_ = fs::temp_directory_path() / ("vorn-update-bench-" + std::to_string(getpid()) + "-" + kind.id);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::vector<std::string> args = {bin("vornzone-tool"), "corpus", "--out", (dir_ / "assets").string()};
    args.insert(args.end(), kind.corpusArgs.begin(), kind.corpusArgs.end());
    if (spawnAndWait(args, dir_ / "corpus.err").status != 0) throw std::runtime_error("corpus: " + readFile(dir_ / "corpus.err"));
    if (spawnAndWait({bin("vornpack"), "--assets", (dir_ / "assets").string(), "--out", (dir_ / "content").string()},
                     dir_ / "pack.err")
            .status != 0)
      throw std::runtime_error("vornpack: " + readFile(dir_ / "pack.err"));
    for (auto& e : fs::recursive_directory_iterator(dir_ / "assets"))
      if (e.is_regular_file()) largest_ = std::max<std::uint64_t>(largest_, e.file_size());
    server_ = std::make_unique<Server>(dir_ / "content", dir_);
    std::ofstream(dir_ / "mobile-config.xml")
        << "<config><domain>" << server_->origin() << "</domain><serverPath>/vorn/</serverPath></config>";
  }
  ~Corpus() {
    server_.reset();
    fs::remove_all(dir_);
  }

  Figures measure(int reps) {
    const fs::path storage = dir_ / "storage", extract = dir_ / "extract";
    const std::vector<std::string> updateArgs = {bin("vornzone-tool"), "update", "--config",
                                                 (dir_ / "mobile-config.xml").string(), "--storage", storage.string(),
                                                 "--level", "7"};
    auto update = [&] {
      Run r = spawnAndWait(updateArgs, dir_ / "update.err");
      if (r.status != 0) throw std::runtime_error("update: " + readFile(dir_ / "update.err"));
      return r;
    };
    // The names the update asks for, for the pipeline's form; and a first
    // round of each to warm the page cache and the server.
    fs::remove_all(storage);
    update();
    // The server logs a request once it is answered; a large one takes a
    // moment to reach the log.
    bool logged = server_->writeLastBundleForm(dir_ / "form.txt");
    for (int i = 0; i < 100 && !logged; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      logged = server_->writeLastBundleForm(dir_ / "form.txt");
    }
    if (!logged) throw std::runtime_error("the update's bundle request is not in the server's log");
    const std::string pipeline = "curl -s -X POST --data @" + (dir_ / "form.txt").string() + " " +
                                 server_->origin() + "/bundle | tar -x -C " + extract.string();
    auto runPipeline = [&] {
      fs::remove_all(extract);
      fs::create_directories(extract);
      Run p = spawnAndWait({"/bin/sh", "-c", pipeline}, dir_ / "pipeline.err");
      if (p.status != 0) throw std::runtime_error("pipeline: " + readFile(dir_ / "pipeline.err"));
      return p;
    };
    runPipeline();
    const std::string bareTransfer = "curl -s -X POST --data @" + (dir_ / "form.txt").string() + " " +
                                     server_->origin() + "/bundle -o /dev/null";

    Figures f;
    f.files = server_->files();
    f.largestMb = static_cast<double>(largest_) / (1024.0 * 1024.0);
    std::vector<double> pipe, cold, ratios, warm, start, startRss, bare;
    for (int i = 0; i < reps; ++i) {
      Run b = spawnAndWait({"/bin/sh", "-c", bareTransfer}, dir_ / "bare.err");
      Run p = runPipeline();
      bare.push_back(b.seconds / p.seconds);
      fs::remove_all(storage);
      Run u = update();
      pipe.push_back(p.seconds);
      cold.push_back(u.seconds);
      ratios.push_back(u.seconds / p.seconds);
      f.peakRssMb = std::max(f.peakRssMb, u.maxRssMb);
      std::fprintf(stderr, "  %s rep %d: pipeline %.3f s, update %.3f s (%.2f), peak RSS %.1f MB\n", kind_.id.c_str(),
                   i + 1, p.seconds, u.seconds, u.seconds / p.seconds, u.maxRssMb);
    }
    // Everything is stored now: the update has nothing to download. A
    // player's next start comes well after the update; the first start
    // after one reads every folder it wrote to (they changed too recently
    // for their stamps to stand for them) and keeps what it found for the
    // starts after it, which are the ones measured. That first one is
    // shown on its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    f.firstWarm = update().seconds;
    for (int i = 0; i < reps; ++i) {
      Run s = spawnAndWait({bin("vornzone-tool"), "version"}, dir_ / "version.err");
      Run w = update();
      start.push_back(s.seconds);
      startRss.push_back(s.maxRssMb);
      warm.push_back(w.seconds);
    }
    f.pipeline = median(pipe);
    f.update = median(cold);
    f.ratio = median(ratios);
    f.bare = median(bare);
    f.warm = median(warm);
    f.toolStart = median(start);
    f.toolStartRssMb = median(startRss);
    return f;
  }

 private:
  const Kind& kind_;
  fs::path dir_;
  std::unique_ptr<Server> server_;
  std::uint64_t largest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int reps = 5;
  std::vector<std::string> wanted = {"big", "20k", "80k"};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--reps=", 0) == 0) {
      reps = std::max(1, std::atoi(a.c_str() + 7));
    } else if (a.rfind("--bin=", 0) == 0) {
      g_bin = a.substr(6);
    } else if (a.rfind("--corpora=", 0) == 0) {
      wanted.clear();
      std::stringstream ss(a.substr(10));
      for (std::string id; std::getline(ss, id, ',');) wanted.push_back(id);
    } else {
      std::fprintf(stderr, "usage: update_bench [--reps=N] [--corpora=big,20k,80k] [--bin=DIR]\n");
      return a == "--help" || a == "-h" ? 0 : 1;
    }
  }
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) unsetenv(v);

  std::map<std::string, Figures> got;
  std::vector<std::string> failures;
  try {
    for (const auto& kind : kKinds) {
      if (std::find(wanted.begin(), wanted.end(), kind.id) == wanted.end()) continue;
      std::fprintf(stderr, "%s: making the corpus...\n", kind.label.c_str());
      Corpus corpus(kind);
      Figures f = corpus.measure(reps);
      got[kind.id] = f;
      const double budget = kRssBaseMb + f.largestMb;
      std::printf("%-24s %6zu files  pipeline %6.3f s  update %6.3f s  ratio %.2f%s  peak RSS %5.1f MB (budget %.1f)\n",
                  kind.label.c_str(), f.files, f.pipeline, f.update, f.ratio,
                  kind.ratioGoal > 0 ? (" (goal <= " + std::to_string(kind.ratioGoal).substr(0, 3) + ")").c_str() : "",
                  f.peakRssMb, budget);
      std::printf("%-24s the bare transfer (curl -o /dev/null) / pipeline: %.2f\n", "", f.bare);
      std::printf("%-24s warm start %6.1f ms, the tool's start %5.1f ms (%.1f MB): %.2f×%s\n", "", f.warm * 1e3,
                  f.toolStart * 1e3, f.toolStartRssMb, f.warm / f.toolStart,
                  kind.warmGoal > 0 ? " (goal <= 3)" : "");
      std::printf("%-24s the first start after the update (it reads every folder): %.1f ms\n", "", f.firstWarm * 1e3);
      if (kind.ratioGoal > 0 && f.ratio > kind.ratioGoal)
        failures.push_back(kind.label + ": update / pipeline " + std::to_string(f.ratio) + " is over " +
                           std::to_string(kind.ratioGoal));
      if (kind.rssGoal && f.peakRssMb > budget)
        failures.push_back(kind.label + ": peak RSS " + std::to_string(f.peakRssMb) + " MB is over its budget of " +
                           std::to_string(budget) + " MB (24 MB + the largest file)");
      if (kind.warmGoal > 0 && f.warm / f.toolStart > kind.warmGoal)
        failures.push_back(kind.label + ": warm start " + std::to_string(f.warm / f.toolStart) +
                           "× the tool's start, over " + std::to_string(kind.warmGoal));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "update_bench: %s\n", e.what());
    return 1;
  }

  if (got.count("20k") && got.count("80k")) {
    const Figures& a = got["20k"];
    const Figures& b = got["80k"];
    const double n = static_cast<double>(b.files) / static_cast<double>(a.files);
    // Per file, above the tool's own start.
    const double time = (b.update - b.toolStart) / (a.update - a.toolStart) / n;
    const double warm = (b.warm - b.toolStart) / (a.warm - a.toolStart) / n;
    const double memory = (b.peakRssMb - b.toolStartRssMb) / (a.peakRssMb - a.toolStartRssMb) / n;
    std::printf("growth 20,000 -> 80,000 files, per file (linear: 1.0): update %.2f, warm start %.2f, memory %.2f\n", time,
                warm, memory);
    for (auto [what, v] : {std::pair{"update time", time}, std::pair{"warm start", warm}, std::pair{"memory", memory}})
      if (v > kGrowthLimit)
        failures.push_back(std::string(what) + " grows faster than the file count: " + std::to_string(v) +
                           " per file at 80,000 over 20,000");
  }
  for (const auto& f : failures) std::printf("FAIL %s\n", f.c_str());
  if (failures.empty() && !got.empty()) std::printf("every goal met\n");
  return failures.empty() ? 0 : 2;
}
