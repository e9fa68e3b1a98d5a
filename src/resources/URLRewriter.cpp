#include "resources/URLRewriter.h"

#include <stdexcept>

#include "platform/fs/FileSystem.h"
#include "platform/loop/Parallel.h"
#include "platform/store/LocalStore.h"
#include "platform/values/Url.h"
#include "resources/DownloadResourceCommand.h"
#include "resources/MapImage.h"
#include "resources/PatternMatcher.h"
#include "core/Tracer.h"

namespace vorn::resources {

namespace {

constexpr const char* kStoreName = "vornzone";
constexpr const char* kRegistryKey = "downloaded";
// Names of unsafe storage entries written to the log at prepare(); beyond
// this only their number.
constexpr std::size_t kUnsafeNamesLogged = 8;

const std::shared_ptr<const ResourceTable>& emptyTable() {
  static const std::shared_ptr<const ResourceTable> table = std::make_shared<const ResourceTable>();
  return table;
}

}  // namespace

std::string URLRewriter::STORAGE_PATH(const core::LauncherContext& settings) {
  return settings.useCacheDirectory ? "app-cache:/" : "app-storage:/";
}

bool URLRewriter::isStorableName(std::string_view storedName) {
  return platform::FileSystem::isStoredName(storedName);
}

std::shared_ptr<URLRewriter> URLRewriter::create(ResourceTable fullHash, std::string serverPath,
                                                 std::shared_ptr<const core::LauncherContext> settings) {
  return std::shared_ptr<URLRewriter>(new URLRewriter(std::move(fullHash), std::move(serverPath), std::move(settings)));
}

std::shared_ptr<URLRewriter> URLRewriter::fromText(std::string_view json, std::string serverPath,
                                                   std::shared_ptr<const core::LauncherContext> settings,
                                                   ResourceMapReport* report, std::size_t readAhead) {
  ResourceMapReader reader;
  return create(reader.read(json, readAhead, report), std::move(serverPath), std::move(settings));
}

URLRewriter::URLRewriter(ResourceTable fullHash, std::string serverPath,
                         std::shared_ptr<const core::LauncherContext> settings)
    : _appStoragePath(STORAGE_PATH(settings ? *settings : core::LauncherContext{})),
      _serverPath(std::move(serverPath)),
      settings_(settings ? std::move(settings) : std::make_shared<const core::LauncherContext>()),
      full_(std::make_shared<ResourceTable>(std::move(fullHash))),
      hash_(emptyTable()),
      // The store's own live entry, made (not flushed) when missing, so what
      // this rewriter records reaches disk with anyone's next flush.
      registry_(platform::LocalStore::open(kStoreName)->object(kRegistryKey)) {
  reserveMapCopies();
}

void URLRewriter::reserveMapCopies() {
  // The map's own copy is the launcher's, below either root: no stored name
  // of the map it came from may overwrite it.
  // So is the table kept beside it.
  for (const auto& root : {platform::FileSystem::storageRoot(), platform::FileSystem::cacheDirectory()}) {
    platform::FileSystem::reservePath(root / MAP_FILE);
    platform::FileSystem::reservePath(root / (std::string(MAP_FILE) + MapImage::SUFFIX));
  }
}

URLRewriter::~URLRewriter() = default;

void URLRewriter::prepare(std::int32_t level) {
  const auto& lists = CONFIG();
  if (!lists) throw std::logic_error("URLRewriter.prepare: the settings give no resource lists");
  lists->extendDownloadDirs(level);
  // Every start waits for this, on the event thread: the cores share it.
  full_->classify(*lists, platform::partsFor(full_->size(), 4096, 4));
  hash_ = full_;
  prepared_ = true;

  if (!full_->storedNamesCurrent()) full_->checkStoredNames();
  std::size_t unsafe = 0;
  for (const auto& entry : full_->list()) {
    if (!entry.pathInStorage || full_->storable(entry)) continue;
    if (++unsafe <= kUnsafeNamesLogged)
      core::Tracer::add("URLRewriter.prepare: unsafe stored name, loaded from the server only: \"" +
                         std::string(entry.key) + "\" -> \"" + std::string(entry.md5Name) + "\"");
  }
  if (unsafe > kUnsafeNamesLogged)
    core::Tracer::add("URLRewriter.prepare: " + std::to_string(unsafe) + " storage entries in all have unsafe stored names");
}

std::span<const ResourceProperty> URLRewriter::list() const { return hash_->list(); }

const std::shared_ptr<const ResourceTable>& URLRewriter::hash() const { return hash_; }

bool URLRewriter::downloaded(std::string_view name) const {
  return registry_ && registry_->has(name);
}

std::string URLRewriter::getURLByName(const std::string& name) {
  if (name.empty() || name.find(":/") != std::string::npos) {
    core::Tracer::add("Полный путь " + name);
    return name;
  }

  if (const ResourceProperty* entry = hash_->find(name)) {
    const std::string stored(entry->md5Name);
    if (entry->pathInServer) return _serverPath + stored;
    if (entry->pathInApp) return name;
    if (entry->pathInStorage) {
      // A stored name that cannot lie below the storage root is neither read
      // from there nor downloaded into it.
      if (!hash_->storable(*entry)) return _serverPath + stored;
      if (downloaded(name)) return _appStoragePath + stored;
      core::Tracer::add(",\"" + name + "\"");
      if (onDemandDownloads) startDownload(name, stored);
      return _serverPath + stored;
    }
    return _serverPath + stored;
  }

  if (name.find("/clan_icons/") != std::string::npos) {
    if (auto server = platform::Url::tryParse(_serverPath); server && server->hasAuthority) {
      platform::Url root = server->withPath(name.front() == '/' ? name : "/" + name);
      root.query.reset();
      root.fragment.reset();
      const std::string url = root.toString();
      core::Tracer::add("Иконки кланов " + url);
      return url;
    }
  }

  core::Tracer::add("Неучтёнка " + _serverPath + name);
  if (const auto& lists = CONFIG(); lists && PatternMatcher::matchesAny(name, lists->appDirs)) return name;
  return _serverPath + name;
}

void URLRewriter::startDownload(const std::string& name, const std::string& storedName) {
  auto command = DownloadResourceCommand::create(storedName, _serverPath);
  command->name = name;
  command->useCacheDirectory = settings_->useCacheDirectory;
  // Only the bytes the map names become a record: an error page served with
  // status 200, or a body cut short by a closed connection, would otherwise
  // be taken for the file on every later start.
  if (const auto* digest = digestOf(name)) command->expectedSha256 = *digest;
  DownloadResourceCommand* raw = command.get();
  std::weak_ptr<URLRewriter> self = weak_from_this();
  // The registry, not the rewriter, receives the record: the file is on
  // disk whether or not this rewriter is still the current one.
  auto registry = registry_;
  command->onComplete([raw, self, registry, name](platform::CommandEvent&) {
    registry->set(name, nlohmann::json{{"name", raw->path()}});
    if (auto rewriter = self.lock()) rewriter->pending_.erase(raw);
  });
  command->onFail([raw, self](platform::CommandEvent&) {
    // The command has logged why.
    if (auto rewriter = self.lock()) rewriter->pending_.erase(raw);
  });
  pending_.emplace(raw, command);
  command->execute();
}

const MapChecksums::Digest* URLRewriter::digestOf(const std::string& name) const {
  // The digests came with the entries, in the one read of the map.
  const ResourceProperty* entry = full_->find(name);
  return entry ? full_->sha256(*entry) : nullptr;
}

}  // namespace vorn::resources
