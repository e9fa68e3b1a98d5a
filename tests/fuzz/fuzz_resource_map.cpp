// The resource map reader on arbitrary bytes, and the map followed to where
// the launcher takes it. The reader must either throw ResourceMapError or
// give a table whose every entry is found under its name and has a stored
// name, with the same entries and digests whether it reads a copy, in
// place, or in parts at once (then also the same report). The table then goes into a URLRewriter prepared for a level, which
// classifies it: every entry
// must carry exactly the flags the plain matching rule gives, and
// getURLByName must answer each one by the placement rules (half of them
// recorded as downloaded). No answer may point into the storage root at
// anything but a stored name, and nothing the update chooses to download may
// land in the store's folder or on the map's own copy.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "core/LauncherContext.h"
#include "locale/Locale.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/DebugConsole.h"
#include "platform/store/LocalStore.h"
#include "resources/PatternMatcher.h"
#include "resources/ResourceConfigAndroid.h"
#include "resources/ResourceMapReader.h"
#include "resources/URLRewriter.h"
#include "resources/update/TarUpdatePlan.h"

using namespace vorn::resources;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The lists read their locale keys from the built-in string table, as at start-up.
std::string builtInText(const std::string& key) { return vorn::locale::Locale::getString(key); }

// The launcher's places, once per process: a storage root with the store
// below it, in memory where the machine has /dev/shm, and the lists.
struct World {
  std::filesystem::path root, storeDir, mapCopy;
  ResourceConfigAndroid lists{{builtInText, "/low", "/75"}};
  ResourceMapReader reader;  // kept: its buffers are reused
  std::shared_ptr<vorn::platform::StoreObject> registry;

  World() {
    vorn::platform::DebugConsole::setStderrEnabled(false);
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    root = base / ("vorn-fuzz-map-" + std::to_string(::getpid())) / "storage";
    storeDir = root / ".store";
    mapCopy = root / URLRewriter::MAP_FILE;
    vorn::platform::FileSystem::setStorageRoot(root);
    vorn::platform::FileSystem::setCacheDirectory(root.parent_path() / "cache");
    vorn::platform::LocalStore::setDirectory(storeDir);
    registry = vorn::platform::LocalStore::open("vornzone")->object("downloaded");
  }
  // Where the update would write a stored name, said without the launcher's
  // own check: the store's folder or below it, or the map's copy.
  bool ownPlace(std::string_view stored) const {
    const auto p = (root / std::string(stored)).lexically_normal();
    auto [a, b] = std::mismatch(storeDir.begin(), storeDir.end(), p.begin(), p.end());
    return a == storeDir.end() || p == mapCopy;
  }
};

// The text in parts of a few bytes, cut wherever a line ends in a comma:
// nothing may differ from the whole read, the text comes back as it was.
void sameInParts(std::string_view text, const ResourceTable* table, const ResourceMapReport& report) {
  std::string copy(text);
  copy.append(ResourceMapReader::READ_AHEAD, ' ');
  ResourceMapReport partsReport;
  try {
    const ResourceTable parted = ResourceMapReader().readInParts(copy.data(), text.size(), ResourceMapReader::READ_AHEAD,
                                                                 2 + text.size() % 7, &partsReport, 8);
    require(table != nullptr);
    require(parted.size() == table->size());
    for (std::size_t i = 0; i < parted.size(); ++i) {
      const auto &a = parted.list()[i], &b = table->list()[i];
      require(a.key == b.key && a.md5Name == b.md5Name && a.size == b.size);
      const auto *d1 = parted.sha256(a), *d2 = table->sha256(b);
      require((d1 == nullptr) == (d2 == nullptr) && (!d1 || *d1 == *d2));
    }
    require(partsReport.skippedEntries == report.skippedEntries && partsReport.sizeReplaced == report.sizeReplaced &&
            partsReport.digestsDropped == report.digestsDropped && partsReport.samples.size() == report.samples.size());
    for (std::size_t i = 0; i < report.samples.size(); ++i)
      require(partsReport.samples[i].key == report.samples[i].key &&
              partsReport.samples[i].reason == report.samples[i].reason);
  } catch (const ResourceMapError&) {
    require(table == nullptr);
  }
  require(std::string_view(copy).substr(0, text.size()) == text);
}

void check(std::string_view text) {
  static World world;
  ResourceMapReport report;
  ResourceTable table;
  try {
    table = world.reader.read(text, &report);
  } catch (const ResourceMapError&) {
    std::string copy(text);
    try {
      world.reader.readInPlace(copy);
      require(false);  // both ways of reading agree on rejection
    } catch (const ResourceMapError&) {
    }
    sameInParts(text, nullptr, report);
    return;
  }
  sameInParts(text, &table, report);
  require(report.samples.size() <= ResourceMapReport::kMaxSamples);
  require(report.samples.size() <= report.skippedEntries + report.sizeReplaced + report.digestsDropped);
  {
    std::string copy(text);
    const ResourceTable again = world.reader.readInPlace(copy);
    require(copy == text);
    require(again.size() == table.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
      require(again.list()[i].key == table.list()[i].key);
      require(again.list()[i].md5Name == table.list()[i].md5Name);
      require(again.list()[i].size == table.list()[i].size);
      const auto* d1 = again.sha256(again.list()[i]);
      const auto* d2 = table.sha256(table.list()[i]);
      require((d1 == nullptr) == (d2 == nullptr) && (!d1 || *d1 == *d2));
    }
  }
  for (const auto& e : table.list()) {
    require(table.find(e.key) == &e);
    require(!e.md5Name.empty());
  }

  // Half the entries recorded as downloaded, as an earlier update would.
  const std::size_t salt = text.size();
  world.registry->clear();
  std::size_t i = 0;
  for (const auto& e : table.list())
    if (++i % 2 == salt % 2) world.registry->set(std::string(e.key), nlohmann::json{{"name", std::string(e.md5Name)}});

  auto settings = std::make_shared<vorn::core::LauncherContext>();
  settings->resourceLists = std::make_shared<ResourceConfigAndroid>(world.lists);
  const std::string server = "http://h/vorn/";
  auto rewriter = URLRewriter::create(std::move(table), server, settings);
  rewriter->onDemandDownloads = false;
  rewriter->prepare(salt % 3 ? 3 : 12);
  const ResourceConfig& lists = *settings->resourceLists;
  const std::string storage = rewriter->_appStoragePath;
  for (const auto& e : rewriter->list()) {
    require(rewriter->hash()->find(e.key) != nullptr);
    require(int(e.pathInServer) + int(e.pathInApp) + int(e.pathInStorage) <= 1);
    const bool server_ = PatternMatcher::matchesAny(e.key, lists.serverDirs);
    const bool app = !server_ && PatternMatcher::matchesAny(e.key, lists.appDirs);
    const bool inStorage = !server_ && !app && PatternMatcher::matchesAny(e.key, lists.appStorageDirs);
    require(e.pathInServer == server_ && e.pathInApp == app && e.pathInStorage == inStorage);
    require(e.pathInPreload == PatternMatcher::matchesAny(e.key, lists.preloadDirs));
    require(e.pathInGui == PatternMatcher::matchesAny(e.key, lists.downloadDirs));

    const std::string key(e.key), stored(e.md5Name);

    const std::string url = rewriter->getURLByName(key);
    if (key.empty() || key.find(":/") != std::string::npos) {
      require(url == key);
      continue;
    }
    if (e.pathInApp)
      require(url == key);
    else if (e.pathInStorage && rewriter->downloaded(key) && URLRewriter::isStorableName(stored))
      require(url == storage + stored);
    else
      require(url == server + stored);
    if (url.rfind(storage, 0) == 0) require(!world.ownPlace(std::string_view(url).substr(storage.size())));
  }
  const auto choice = TarUpdatePlan::chooseFiles(
      rewriter->list(), [&](const ResourceProperty& e) { return rewriter->downloaded(e.key); },
      [&](std::string_view n) { return n.size() % 2 == salt % 2; }, salt % 5 == 0);
  for (const auto& name : choice.names) {
    const ResourceProperty* e = rewriter->hash()->find(name);
    require(e && e->pathInStorage);
    require(!world.ownPlace(e->md5Name));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string expanded;
  check(vorn::fuzz::expandInput(data, size, expanded));
  return 0;
}
