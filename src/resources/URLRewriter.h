#pragma once
// The resource map in use: from which address a logical name is loaded now.
// The answer is an address on the game's server, a file an earlier download
// left in the storage root, or the name itself for files that ship with the
// application. One rewriter is current at a time (instance); the resource
// map stage makes it, prepares it for the player's level and installs it as
// the bundle manager's resolver.
//
// The downloaded registry is the store's live "downloaded" entry (a map from
// logical name to {"name": stored name}), taken at construction: records
// added here land in the store with its next flush by anyone, and a
// rewriter keeps answering from the object it took even when the entry is
// later replaced.
//
// Stored names come from outside. A storage entry whose stored name is not a
// stored name the storage root can take (see FileSystem::isStoredName: a
// safe relative name, none of the launcher's own files) is never downloaded
// into or read from the storage root; it is logged once when the map is
// prepared and keeps resolving to the server.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/LauncherContext.h"
#include "platform/bundles/URLResolver.h"
#include "resources/LevelList.h"
#include "resources/MapChecksums.h"
#include "resources/ResourceConfig.h"
#include "resources/ResourceMapReader.h"
#include "resources/ResourceTable.h"

namespace vorn::platform {
class StoreObject;
}

namespace vorn::resources {

class DownloadResourceCommand;

class URLRewriter : public platform::URLResolver, public std::enable_shared_from_this<URLRewriter> {
 public:
  // The current rewriter, set by the resource map stage.
  static inline std::shared_ptr<URLRewriter> instance;
  // The storage root as an address prefix: "app-cache:/" (the cache
  // directory) when the settings keep downloads in the cache, otherwise
  // "app-storage:/".
  static std::string STORAGE_PATH(const core::LauncherContext& settings);
  // The resource map's copy in the storage root: the launcher's own file,
  // never a stored name.
  static constexpr const char* MAP_FILE = "rewriterMobile.js";
  // Reserves the map's copy below both roots (every rewriter does so when it
  // is made; a reader that checks stored names earlier does it first).
  static void reserveMapCopies();

  // fullHash: the decoded, not yet classified map; serverPath ends with "/".
  // The settings give the pattern lists (prepare() needs them) and the
  // storage root.
  static std::shared_ptr<URLRewriter> create(ResourceTable fullHash, std::string serverPath,
                                             std::shared_ptr<const core::LauncherContext> settings);
  // Decodes the map's text first; throws ResourceMapError. readAhead: the
  // readable bytes after the text (see ResourceMapReader::read).
  static std::shared_ptr<URLRewriter> fromText(std::string_view json, std::string serverPath,
                                               std::shared_ptr<const core::LauncherContext> settings,
                                               ResourceMapReport* report = nullptr, std::size_t readAhead = 0);
  ~URLRewriter() override;

  std::string _appStoragePath;
  std::string _serverPath;
  // The level list; the level list stage replaces it.
  LevelList neededForLevelHash;
  // Off for tools that only ask where a name would be loaded from: a storage
  // entry not yet downloaded then gets its answer without a download.
  bool onDemandDownloads = true;

  // The pattern lists the entries are classified by; null when the settings
  // have none.
  const std::shared_ptr<ResourceConfig>& CONFIG() const { return settings_->resourceLists; }
  const core::LauncherContext& settings() const { return *settings_; }

  // Builds the entries for the player's level: extends the lists' download
  // list (for good) and classifies every entry. Throws std::logic_error when
  // the settings have no lists.
  void prepare(std::int32_t level);
  bool prepared() const { return prepared_; }

  std::string getURLByName(const std::string& name) override;
  // True when the registry has the name.
  bool downloaded(std::string_view name) const;

  // The entries in order of creation; empty before prepare().
  std::span<const ResourceProperty> list() const;
  // The map of entries; empty before prepare().
  const std::shared_ptr<const ResourceTable>& hash() const;
  const std::shared_ptr<platform::StoreObject>& downloadedRegistry() const { return registry_; }

  // A stored name that may go below the storage root.
  static bool isStorableName(std::string_view storedName);
  // On-demand downloads under way.
  std::size_t pendingDownloads() const { return pending_.size(); }

 private:
  URLRewriter(ResourceTable fullHash, std::string serverPath, std::shared_ptr<const core::LauncherContext> settings);
  void startDownload(const std::string& name, const std::string& storedName);
  // The map's SHA-256 of a name, or null when it gives none.
  const MapChecksums::Digest* digestOf(const std::string& name) const;

  std::shared_ptr<const core::LauncherContext> settings_;
  std::shared_ptr<ResourceTable> full_;
  std::shared_ptr<const ResourceTable> hash_;
  bool prepared_ = false;
  std::shared_ptr<platform::StoreObject> registry_;
  std::map<DownloadResourceCommand*, std::shared_ptr<DownloadResourceCommand>> pending_;
};

}  // namespace vorn::resources
