#include "resources/update/RegistryCleanup.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/store/LocalStore.h"
#include "resources/ResourceTable.h"
#include "core/Tracer.h"

namespace vorn::resources {

using platform::FileSystem;
using core::Tracer;

namespace {

void flush(platform::LocalStore& store) {
  try {
    store.flush();
  } catch (const platform::StoreError& e) {
    Tracer::add("DownloadTarResourcesCommand: the store was not flushed: " + std::string(e.what()));
  }
}

}  // namespace

RegistryCleanup::Result RegistryCleanup::run(platform::StoreObject& registry, platform::LocalStore& store,
                                             const std::filesystem::path& root, const ResourceTable& map) {
  Result r;
  // Records are removed while walking, so the walk goes over a copy of the
  // names and stored names.
  std::vector<std::pair<std::string, std::string>> records;
  records.reserve(registry.size());
  registry.forEach([&](const std::string& name, const nlohmann::json& record) {
    std::string stored;
    if (record.is_object() && record.contains("name") && record["name"].is_string()) stored = record["name"];
    records.emplace_back(name, std::move(stored));
  });

  // Outdated records first, then the vanished ones among the rest. An old
  // file is kept while a record that stays still names it: deleting it would
  // take the file from under that record.
  std::vector<bool> outdated(records.size());
  std::unordered_set<std::string> stillNamed;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& [name, stored] = records[i];
    const ResourceProperty* entry = map.find(name);
    outdated[i] = !entry || entry->md5Name != stored || !FileSystem::isStoredName(stored);
    if (!outdated[i]) stillNamed.insert(stored);
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& [name, stored] = records[i];
    // A stored name that would leave the root or name one of the launcher's
    // own files (the registry is data on the device) is never used as a
    // path: its record just goes.
    auto file = FileSystem::tryResolveStoredName(root, stored);
    if (outdated[i]) {
      if (file && !stillNamed.count(stored) && FileSystem::exists(*file)) {
        try {
          if (FileSystem::remove(*file)) ++r.filesDeleted;
        } catch (const std::exception& e) {
          Tracer::add("DownloadTarResourcesCommand: " + std::string(e.what()));
        }
      }
      registry.erase(name);
      flush(store);
      ++r.outdated;
    } else if (!FileSystem::exists(*file)) {
      registry.erase(name);
      flush(store);
      ++r.vanished;
    } else {
      ++r.kept;
    }
  }
  return r;
}

}  // namespace vorn::resources
