#include "resources/update/RegistryCleanup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Tracer.h"
#include "platform/fs/FileSystem.h"
#include "platform/store/LocalStore.h"
#include "resources/ResourceTable.h"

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

std::pair<std::string_view, std::string_view> splitName(std::string_view stored) {
  const auto slash = stored.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), stored};
  return {stored.substr(0, slash), stored.substr(slash + 1)};
}

// The names in one folder that stand for something there, as a look-up by
// name would find it (a link is followed, a folder counts), sorted.
class FolderNames {
 public:
  explicit FolderNames(const std::filesystem::path& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::size_t> starts;
    while (dirent* e = ::readdir(d)) {
      std::string_view n(e->d_name);
      if (n == "." || n == "..") continue;
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) continue;
      }
      starts.push_back(text_.size());
      text_.append(n).push_back('\0');
    }
    ::closedir(d);
    names_.reserve(starts.size());
    for (std::size_t at : starts) names_.emplace_back(text_.data() + at);
    std::sort(names_.begin(), names_.end());
  }
  bool has(std::string_view name) const { return std::binary_search(names_.begin(), names_.end(), name); }

 private:
  std::string text_;
  std::vector<std::string_view> names_;
};

}  // namespace

RegistryCleanup::Plan RegistryCleanup::plan(const platform::StoreObject& registry, const ResourceTable& map) {
  Plan p;
  p.kept.reserve(registry.size());
  registry.forEachText("name", [&](std::string_view name, std::optional<std::string_view> stored) {
    const ResourceProperty* entry = map.find(name);
    if (entry && stored && entry->md5Name == *stored && FileSystem::isStoredName(*stored)) {
      p.kept.push_back(entry);
      return;
    }
    p.outdated.push_back({std::string(name), stored ? std::string(*stored) : std::string(), false});
  });
  std::unordered_map<std::string_view, std::size_t> folderOf;
  for (std::size_t i = 0; i < p.kept.size(); ++i) {
    const std::string_view dir = splitName(p.kept[i]->md5Name).first;
    auto [it, fresh] = folderOf.try_emplace(dir, p.folders.size());
    if (fresh) p.folders.push_back({dir, {}});
    p.folders[it->second].kept.push_back(static_cast<std::uint32_t>(i));
  }
  p.missing.assign(p.kept.size(), 0);
  if (p.outdated.empty()) return p;
  // An old file is kept while a record that stays still names it: deleting
  // it would take the file from under that record. A stored name that would
  // leave the root or name one of the launcher's own files (the registry is
  // data on the device) is never a path: its record just goes.
  std::unordered_set<std::string_view> stillNamed;
  stillNamed.reserve(p.kept.size());
  for (const auto* e : p.kept) stillNamed.insert(e->md5Name);
  for (auto& o : p.outdated)
    o.deleteFile = !o.stored.empty() && FileSystem::isStoredName(o.stored) && !stillNamed.count(o.stored);
  return p;
}

void RegistryCleanup::check(Plan& p, const std::filesystem::path& root, std::size_t part, std::size_t parts) {
  if (part == 0)
    for (const auto& o : p.outdated) {
      if (!o.deleteFile) continue;
      const auto file = FileSystem::tryResolveStoredName(root, o.stored);
      if (!file) continue;
      try {
        if (FileSystem::remove(*file)) ++p.filesDeleted;
      } catch (const std::exception& e) {
        p.errors.emplace_back(e.what());
      }
    }
  for (std::size_t f = part; f < p.folders.size(); f += parts) {
    const auto& folder = p.folders[f];
    const FolderNames names(folder.path.empty() ? root : root / std::string(folder.path));
    for (const auto i : folder.kept) p.missing[i] = !names.has(splitName(p.kept[i]->md5Name).second);
  }
  if (parts == 1) p.checked = true;
}

RegistryCleanup::Result RegistryCleanup::apply(Plan& p, platform::StoreObject& registry, platform::LocalStore& store) {
  Result r;
  for (const auto& e : p.errors) Tracer::add("DownloadTarResourcesCommand: " + e);
  for (const auto& o : p.outdated) {
    registry.erase(o.name);
    flush(store);
    ++r.outdated;
  }
  for (std::size_t i = 0; i < p.kept.size(); ++i) {
    if (p.checked && p.missing[i] != 0) {
      registry.erase(std::string(p.kept[i]->key));
      flush(store);
      ++r.vanished;
    } else {
      ++r.kept;
    }
  }
  r.filesDeleted = p.filesDeleted;
  return r;
}

RegistryCleanup::Result RegistryCleanup::run(platform::StoreObject& registry, platform::LocalStore& store,
                                             const std::filesystem::path& root, const ResourceTable& map) {
  Plan p = plan(registry, map);
  check(p, root);
  return apply(p, registry, store);
}

}  // namespace vorn::resources
