// The resource update against the plainest way to fetch the same files:
// `curl -s -X POST --data "file=...&file=..." {domain}/bundle | tar -x` of the
// very names the update asked for, from the same vornzone-devserver on
// 127.0.0.1, in the same run. Two corpora made with vornzone-tool corpus and
// vornpack: 5,000 files of about 200 MB with a resource-like size spread, and
// 20,000 files of 1-4 KB.
//
// Each iteration runs the pipeline and then vornzone-tool update into an
// empty storage root (version, resource map, level list, the download, every
// file written atomically, verified against the map's SHA-256 and recorded in
// the store). Reported: ratio = update time / pipeline time (goal: at most
// 1.0), the update's peak resident memory and its budget, 64 MB plus the
// largest file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string bin(const std::string& name) { return std::string(VORN_BIN_DIR) + "/" + name; }

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Run {
  int status = -1;
  double seconds = 0;
  long maxRssKb = 0;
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
  r.maxRssKb = ru.ru_maxrss;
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
    origin_ = line.substr(line.find("http://"));
  }
  ~Server() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& origin() const { return origin_; }
  // The "file" fields of the last bundle request in the log.
  std::vector<std::string> lastBundleNames() const {
    std::vector<std::string> names;
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);) {
      auto j = nlohmann::json::parse(l);
      if (j.value("path", "") != "/bundle" || !j["form"].contains("file")) continue;
      names.clear();
      for (auto& n : j["form"]["file"]) names.push_back(n);
    }
    return names;
  }

 private:
  pid_t pid_ = -1;
  std::string origin_;
  fs::path log_;
};

struct Corpus {
  fs::path dir;
  std::unique_ptr<Server> server;
  std::uint64_t largest = 0;
};

std::map<int, Corpus> made;

Corpus& corpus(int kind) {
  auto it = made.find(kind);
  if (it != made.end()) return it->second;
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) unsetenv(v);
  Corpus& c = made[kind];
  c.dir = fs::temp_directory_path() / ("vorn-update-bench-" + std::to_string(getpid()) + "-" + std::to_string(kind));
  fs::remove_all(c.dir);
  fs::create_directories(c.dir);
  std::vector<std::string> args = {bin("vornzone-tool"), "corpus", "--out", (c.dir / "assets").string()};
  if (kind == 0)
    args.insert(args.end(), {"--files", "5000", "--total", "200M"});
  else
    args.insert(args.end(), {"--files", "20000", "--min", "1K", "--max", "4K"});
  if (spawnAndWait(args, c.dir / "corpus.err").status != 0) throw std::runtime_error("corpus");
  if (spawnAndWait({bin("vornpack"), "--assets", (c.dir / "assets").string(), "--out", (c.dir / "content").string()},
                   c.dir / "pack.err")
          .status != 0)
    throw std::runtime_error("vornpack: " + readFile(c.dir / "pack.err"));
  for (auto& e : fs::recursive_directory_iterator(c.dir / "assets"))
    if (e.is_regular_file()) c.largest = std::max<std::uint64_t>(c.largest, e.file_size());
  c.server = std::make_unique<Server>(c.dir / "content", c.dir);
  std::ofstream(c.dir / "mobile-config.xml")
      << "<config><domain>" << c.server->origin() << "</domain><serverPath>/vorn/</serverPath></config>";
  return c;
}

void BM_UpdateAgainstCurlTar(benchmark::State& state) {
  Corpus& c = corpus(static_cast<int>(state.range(0)));
  fs::path storage = c.dir / "storage", extract = c.dir / "extract";
  auto update = [&] {
    fs::remove_all(storage);
    Run r = spawnAndWait({bin("vornzone-tool"), "update", "--config", (c.dir / "mobile-config.xml").string(), "--storage",
                          storage.string(), "--level", "7"},
                         c.dir / "update.err");
    if (r.status != 0) throw std::runtime_error("update: " + readFile(c.dir / "update.err"));
    return r;
  };
  // The names the update asks for, for the pipeline's form.
  update();
  auto names = c.server->lastBundleNames();
  std::string form;
  for (const auto& n : names) form += (form.empty() ? "" : "&") + ("file=" + n);
  std::ofstream(c.dir / "form.txt") << form;
  const std::string pipeline = "curl -s -X POST --data @" + (c.dir / "form.txt").string() + " " + c.server->origin() +
                               "/bundle | tar -x -C " + extract.string();

  double updateTotal = 0, pipelineTotal = 0;
  long peakKb = 0;
  for (auto _ : state) {
    fs::remove_all(extract);
    fs::create_directories(extract);
    Run p = spawnAndWait({"/bin/sh", "-c", pipeline}, c.dir / "pipeline.err");
    if (p.status != 0) throw std::runtime_error("pipeline: " + readFile(c.dir / "pipeline.err"));
    Run u = update();
    state.SetIterationTime(u.seconds);
    updateTotal += u.seconds;
    pipelineTotal += p.seconds;
    peakKb = std::max(peakKb, u.maxRssKb);
  }
  state.counters["files"] = static_cast<double>(names.size());
  state.counters["update_s"] = updateTotal / static_cast<double>(state.iterations());
  state.counters["pipeline_s"] = pipelineTotal / static_cast<double>(state.iterations());
  state.counters["ratio"] = updateTotal / pipelineTotal;
  state.counters["peak_rss_MB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["rss_budget_MB"] = 64.0 + static_cast<double>(c.largest) / (1024.0 * 1024.0);
  state.SetLabel(state.range(0) == 0 ? "5000 files, 200 MB" : "20000 files, 1-4 KB");
}

BENCHMARK(BM_UpdateAgainstCurlTar)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto& [kind, c] : made) {
    c.server.reset();
    fs::remove_all(c.dir);
  }
  return 0;
}
