// The resource map read at every start: decoding it and classifying its
// 100,000 entries against the resource lists, measured against simdjson
// parsing the same text into a tree and against std::regex_search run per
// pattern over the same names, all in one run; and the registry clean-up's
// plan over a record for every entry.
//
//   resource_map_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
//
// Prints at the end:
//   classification speed-up = regex classification / our classification,
//                             over the same sample of names;
//   decode+prepare ratio    = (decode + prepare) / simdjson tree parse;
//   bytes per entry         = the heap the prepared table holds plus the
//                             downloaded registry's live entry with a record
//                             for every entry (as a complete update leaves
//                             it, and as the next start reads it back),
//                             divided by the entries (goal: about 300).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "resources/PatternMatcher.h"
#include "locale/Locale.h"
#include "resources/ResourceConfigAndroid.h"
#include "resources/ResourceMapReader.h"
#include "platform/store/LocalStore.h"
#include "resources/update/RegistryCleanup.h"

using namespace vorn::resources;

namespace {

constexpr int kEntries = 100000;
constexpr int kSampleStep = 20;  // the regex reference runs over every 20th name

// The lists read their locale keys from the built-in string table, as at start-up.
std::string builtInText(const std::string& key) { return vorn::locale::Locale::getString(key); }

const ResourceConfigAndroid& baseConfig() {
  static const ResourceConfigAndroid config({builtInText, "/low", "/75"});
  return config;
}

// A map shaped like the game's: art of both qualities by folder, icons,
// interface bundles, sounds, tutorials, the files the lists name one by
// one, and stored names that add a content hash before the extension.
struct MapText {
  std::string json;
  std::vector<std::string> names;
};

const MapText& mapText() {
  static const MapText text = [] {
    std::mt19937 rng(2024);
    const auto below = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    const char* units[] = {"m01", "m02", "m03", "f01", "f02", "dog", "boss", "drone", "tank", "snp", "hvy", "ass"};
    const char* anims[] = {"idle", "run", "fire", "die", "hit", "walk"};
    const char* artKinds[] = {"characters", "creature", "effects", "world"};
    const char* iconDirs[] = {"items", "weapons", "avatars/players", "avatars/male", "avatars/female", "medals",
                              "usables", "money", "faction", "clan_icons", "skills", "buffs"};
    const char* guiDirs[] = {"swf", "new_gui_swf", "sfx"};
    const char* exts[] = {".png", ".arp", ".swf", ".jpg", ".mp3"};
    std::vector<std::string> fixed = {"locale.js", "VornMobileClasses.swf", "opensans.swf", "connection-config"};
    for (const auto* list : {&baseConfig().preloadDirs, &baseConfig().downloadDirs0}) {
      for (const auto& p : *list)
        if (p.find('.') != std::string::npos) fixed.push_back(p);
    }

    MapText out;
    out.names.reserve(kEntries);
    std::map<std::string, bool> seen;
    for (std::size_t next = 0; out.names.size() < kEntries;) {
      std::string name;
      if (next < fixed.size()) {
        name = fixed[next++];
      } else {
        const unsigned kind = below(100);
        const std::string n = std::to_string(below(1000));
        if (kind < 36) {
          name = std::string("lib/graphics/gfx/low/") + artKinds[below(4)] + "/" + units[below(12)] + "_" +
                 anims[below(6)] + n + (below(2) ? ".arp" : ".png");
        } else if (kind < 58) {
          name = std::string("lib/graphics/gfx/") + artKinds[below(4)] + "/" + units[below(12)] + "_" +
                 anims[below(6)] + n + (below(2) ? ".arp" : ".png");
        } else if (kind < 61) {
          name = std::string("lib/graphics/gfx/backgrounds/") + (below(2) ? "75" : "100") + "/bg" + n + ".jpg";
        } else if (kind < 86) {
          name = std::string("lib/graphics/icons/") + iconDirs[below(12)] + "/i" + n + ".png";
        } else if (kind < 90) {
          name = std::string("lib/graphics/gui/") + guiDirs[below(3)] + "/p" + n + ".swf";
        } else if (kind < 97) {
          name = std::string("lib/sounds/") + (below(2) ? "battle/" : "gui/") + "s" + n + ".mp3";
        } else {
          name = std::string("lib/maps/") + (below(3) ? "t1_tutorial_" : "region_") + n + exts[below(5)];
        }
      }
      if (seen.emplace(name, true).second) out.names.push_back(name);
    }

    // Stored names keep the folder and carry a content hash as file name.
    std::string& json = out.json;
    json.reserve(static_cast<std::size_t>(kEntries) * 100 + simdjson::SIMDJSON_PADDING);
    json += '{';
    char hash[17];
    for (std::size_t i = 0; i < out.names.size(); ++i) {
      const std::string& key = out.names[i];
      std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(rng()));
      const auto slash = key.rfind('/');
      const auto dot = key.rfind('.');
      const std::string folder = slash == std::string::npos ? "" : key.substr(0, slash + 1);
      const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : key.substr(dot);
      // One entry per line, as the packer writes the map.
      if (i) json += ",\n";
      json += '"' + key + "\":{\"name\":\"" + folder + hash + ext + "\",\"size\":" + std::to_string(200 + rng() % 400000);
      if (i % 50 == 0) {
        json += ",\"sha256\":\"";
        for (int k = 0; k < 8; ++k) {
          std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(rng()));
          json += hash;
        }
        json += '"';
      }
      json += '}';
    }
    json += '}';
    return out;
  }();
  return text;
}

const simdjson::padded_string& paddedMap() {
  static const simdjson::padded_string padded(mapText().json);
  return padded;
}

std::vector<std::string> sampleNames() {
  std::vector<std::string> sample;
  const auto& names = mapText().names;
  for (std::size_t i = 0; i < names.size(); i += kSampleStep) sample.push_back(names[i]);
  return sample;
}

// The plain reference: every pattern a std::regex, searched one by one, the
// placement chain stopping at its first list that matches.
struct RegexLists {
  std::vector<std::regex> server, app, storage, preload, download;
  explicit RegexLists(const ResourceConfig& c) {
    const auto compile = [](const std::vector<std::string>& l) {
      std::vector<std::regex> out;
      for (const auto& p : l) out.emplace_back(p);
      return out;
    };
    server = compile(c.serverDirs);
    app = compile(c.appDirs);
    storage = compile(c.appStorageDirs);
    preload = compile(c.preloadDirs);
    download = compile(c.downloadDirs);
  }
  static bool any(const std::string& name, const std::vector<std::regex>& list) {
    for (const auto& r : list)
      if (std::regex_search(name, r)) return true;
    return false;
  }
  ResourceProperty classify(const std::string& name) const {
    ResourceProperty p(name, name);
    if (any(name, server)) {
      p.pathInServer = true;
    } else if (any(name, app)) {
      p.pathInApp = true;
    } else if (any(name, storage)) {
      p.pathInStorage = true;
    }
    p.pathInPreload = any(name, preload);
    p.pathInGui = any(name, download);
    return p;
  }
};

ResourceConfigAndroid configFor(int level) {
  ResourceConfigAndroid config = baseConfig();
  config.extendDownloadDirs(level);
  return config;
}

ResourceTable sampleTable(const std::vector<std::string>& names) {
  ResourceTable::Builder b;
  for (const auto& n : names) b.add(n, n);
  return std::move(b).build();
}

// Once, before timing: both classifications agree on the sample, and the
// map reads completely.
bool checkAgreement() {
  const auto sample = sampleNames();
  for (int level : {4, 19}) {
    const auto config = configFor(level);
    RegexLists regexes(config);
    auto table = sampleTable(sample);
    table.classify(config);
    for (const auto& e : table.list()) {
      if (!e.sameFlags(regexes.classify(std::string(e.key)))) {
        std::fprintf(stderr, "classification differs from std::regex for %.*s\n", static_cast<int>(e.key.size()),
                     e.key.data());
        return false;
      }
    }
  }
  ResourceMapReader reader;
  ResourceMapReport report;
  const auto table = reader.read(mapText().json, &report);
  if (table.size() != mapText().names.size() || !report.clean()) {
    std::fprintf(stderr, "the generated map did not read completely\n");
    return false;
  }
  return true;
}

void BM_SimdjsonTree(benchmark::State& state) {
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(paddedMap()).get(root)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mapText().json.size()));
}

// The tree parse as a one-off, with a parser of its own (its buffers are
// fresh memory, as a once-per-start read's are).
void BM_SimdjsonTreeFreshParser(benchmark::State& state) {
  for (auto _ : state) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(paddedMap()).get(root)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
}

void BM_NlohmannTree(benchmark::State& state) {
  for (auto _ : state) {
    auto tree = nlohmann::json::parse(mapText().json);
    benchmark::DoNotOptimize(tree.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mapText().json.size()));
}

// What the rewriter's preparation costs: decode into the table, extend the
// download list for the level, classify every entry. The reader is kept
// across iterations, as the tree parser is.
void BM_DecodeAndPrepare(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  ResourceMapReader reader;
  std::string text = mapText().json;  // keeps its spare capacity: read in place, as the tree parser does
  text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  for (auto _ : state) {
    ResourceConfigAndroid config = baseConfig();
    ResourceTable table = reader.readInPlace(text);
    config.extendDownloadDirs(level);
    table.classify(config);
    benchmark::DoNotOptimize(table.list().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mapText().json.size()));
}

// The same once per start, as the launcher does it: a fresh reader each time.
void BM_PrepareTableOnce(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ResourceConfigAndroid config = baseConfig();
    ResourceTable table = prepareTable(mapText().json, config, level);
    benchmark::DoNotOptimize(table.list().data());
  }
}

void BM_DecodeOnly(benchmark::State& state) {
  ResourceMapReader reader;
  std::string text = mapText().json;
  text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  for (auto _ : state) {
    ResourceTable table = reader.readInPlace(text);
    benchmark::DoNotOptimize(table.list().data());
  }
}

// The decoding of a warm start's read ahead: a fresh reader, the text
// in parts decoded at once (1: whole, on the calling thread).
void BM_DecodeInParts(benchmark::State& state) {
  const auto parts = static_cast<std::size_t>(state.range(0));
  std::string text = mapText().json;
  const std::size_t length = text.size();
  text.resize(length + ResourceMapReader::READ_AHEAD);
  for (auto _ : state) {
    ResourceMapReader reader;
    ResourceTable table = reader.readInParts(text.data(), length, ResourceMapReader::READ_AHEAD, parts);
    benchmark::DoNotOptimize(table.list().data());
  }
}

void BM_ClassifyAll(benchmark::State& state) {
  const auto config = configFor(static_cast<int>(state.range(0)));
  ResourceMapReader reader;
  ResourceTable table = reader.read(mapText().json);
  for (auto _ : state) {
    table.classify(config);
    benchmark::DoNotOptimize(table.list().data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * table.size()));
}

void BM_ClassifySample(benchmark::State& state) {
  const auto config = configFor(static_cast<int>(state.range(0)));
  auto table = sampleTable(sampleNames());
  for (auto _ : state) {
    table.classify(config);
    benchmark::DoNotOptimize(table.list().data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * table.size()));
}

void BM_RegexClassifySample(benchmark::State& state) {
  const auto config = configFor(static_cast<int>(state.range(0)));
  const RegexLists regexes(config);
  const auto sample = sampleNames();
  for (auto _ : state) {
    for (const auto& name : sample) {
      auto p = regexes.classify(name);
      benchmark::DoNotOptimize(p);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * sample.size()));
}

// A warm start's plan of the registry's clean-up: a record for every entry
// (as a complete update leaves them, read back from the store's snapshot),
// compared with the map in parts at once (wall time).
void BM_CleanupPlan(benchmark::State& state) {
  namespace fs = std::filesystem;
  using vorn::platform::LocalStore;
  const auto parts = static_cast<std::size_t>(state.range(0));
  ResourceConfigAndroid config = baseConfig();
  ResourceTable table = prepareTable(mapText().json, config, 19);
  // As the read ahead leaves it: the stored names' answers kept.
  table.checkStoredNames();
  const fs::path dir = fs::temp_directory_path() / ("vorn-plan-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  LocalStore::closeAll();
  LocalStore::setDirectory(dir);
  {
    auto store = LocalStore::open("vornzone");
    auto registry = store->object("downloaded");
    registry->reserve(table.size());
    for (const auto& e : table.list()) registry->set(std::string(e.key), {{"name", e.md5Name}});
    store->flushCompacting();
  }
  LocalStore::closeAll();
  auto registry = LocalStore::open("vornzone")->object("downloaded");
  std::size_t kept = 0;
  for (auto _ : state) kept = RegistryCleanup::plan(*registry, table, parts).kept.size();
  if (kept == 0) state.SkipWithError("nothing kept");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * table.size()));
  LocalStore::closeAll();
  fs::remove_all(dir);
}

std::size_t heapInUse() {
  const auto m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

struct EntryCost {
  double table = 0, registry = 0, registryReopened = 0;
};

// The memory an entry costs, measured as the heap in use before and after.
EntryCost measureEntryCost() {
  namespace fs = std::filesystem;
  using vorn::platform::LocalStore;
  EntryCost cost;
  const auto entries = static_cast<double>(mapText().names.size());
  std::size_t before = heapInUse();
  ResourceConfigAndroid config = baseConfig();
  auto table = std::make_unique<ResourceTable>(prepareTable(mapText().json, config, 19));
  cost.table = static_cast<double>(heapInUse() - before) / entries;

  const fs::path dir = fs::temp_directory_path() / ("vorn-map-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  LocalStore::closeAll();
  LocalStore::setDirectory(dir);
  {
    auto store = LocalStore::open("vornzone");
    before = heapInUse();
    auto registry = store->object("downloaded");
    // Recorded and flushed file by file, as the update does.
    for (const auto& e : table->list()) {
      registry->set(std::string(e.key), {{"name", e.md5Name}});
      if (registry->size() % 1000 == 0) store->flush();
    }
    store->flush();
    cost.registry = static_cast<double>(heapInUse() - before) / entries;
  }
  LocalStore::closeAll();
  before = heapInUse();
  {
    auto store = LocalStore::open("vornzone");
    auto registry = store->object("downloaded");
    if (registry->size() != table->size()) std::fprintf(stderr, "the registry did not read back whole\n");
    cost.registryReopened = static_cast<double>(heapInUse() - before) / entries;
  }
  LocalStore::closeAll();
  fs::remove_all(dir);
  return cost;
}

// Keeps the fastest time per iteration of every benchmark (over repetitions).
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      auto& best = ms_.try_emplace(r.benchmark_name(), std::numeric_limits<double>::infinity()).first->second;
      best = std::min(best, r.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double ms(const std::string& name) const {
    auto it = ms_.find(name);
    return it == ms_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> ms_;
};

}  // namespace

BENCHMARK(BM_SimdjsonTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimdjsonTreeFreshParser)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndPrepare)->Arg(4)->Arg(19)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareTableOnce)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeInParts)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CleanupPlan)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClassifyAll)->Arg(4)->Arg(19)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassifySample)->Arg(4)->Arg(19)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegexClassifySample)->Arg(4)->Arg(19)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("resource map: %zu entries, %.2f MB of JSON; regex sample: every %dth name\n", mapText().names.size(),
              static_cast<double>(mapText().json.size()) / 1e6, kSampleStep);
  if (!checkAgreement()) return 1;
  const EntryCost cost = measureEntryCost();
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  const auto ratio = [&](const std::string& a, const std::string& b) {
    const double x = collector.ms(a), y = collector.ms(b);
    return x > 0 && y > 0 ? x / y : 0.0;
  };
  bool ok = true;
  for (const char* level : {"4", "19"}) {
    const std::string l = level;
    const double speedup = ratio("BM_RegexClassifySample/" + l + "/iterations:2", "BM_ClassifySample/" + l);
    const double prepare = ratio("BM_DecodeAndPrepare/" + l, "BM_SimdjsonTree");
    if (speedup > 0) {
      std::printf("level %-2s classification speed-up over std::regex_search per pattern: %7.1f (needs >= 50)\n",
                  level, speedup);
      ok = ok && speedup >= 50;
    }
    if (prepare > 0) {
      std::printf("level %-2s decode + prepare / simdjson tree parse:                  %7.2f (needs <= 5)\n", level,
                  prepare);
      ok = ok && prepare <= 5;
    }
  }
  if (const double once = ratio("BM_PrepareTableOnce/4", "BM_SimdjsonTreeFreshParser"); once > 0)
    std::printf("level 4  one-off prepare / one-off simdjson tree parse (fresh buffers): %6.2f\n", once);
  std::printf("bytes per entry at %zu entries: table %.0f + registry %.0f = %.0f (read back at the next start: %.0f + %.0f = %.0f; goal: about 300)\n",
              mapText().names.size(), cost.table, cost.registry, cost.table + cost.registry, cost.table,
              cost.registryReopened, cost.table + cost.registryReopened);
  if (const double worst = cost.table + std::max(cost.registry, cost.registryReopened); worst > 330) {
    std::printf("FAIL a map entry and its record cost %.0f bytes, over about 300\n", worst);
    ok = false;
  }
  if (const double n = ratio("BM_NlohmannTree", "BM_SimdjsonTree"); n > 0)
    std::printf("nlohmann/json tree parse / simdjson tree parse:                      %7.1f\n", n);
  return ok ? 0 : 2;
}
