#include "resources/update/RegistryCleanup.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Tracer.h"
#include "platform/fs/FileSystem.h"
#include "platform/loop/Parallel.h"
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
  FolderNames() = default;
  // Moved, never copied: the names are views into the text, which a move
  // leaves where it is.
  FolderNames(FolderNames&&) noexcept = default;
  FolderNames& operator=(FolderNames&&) noexcept = default;
  FolderNames(const FolderNames&) = delete;
  FolderNames& operator=(const FolderNames&) = delete;
  explicit FolderNames(const std::filesystem::path& dir) : listedAt_(CheckedFolders::wallClockNow()) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
      // Read ahead, only a folder that is not there is known to stay empty.
      listed_ = errno == ENOENT || errno == ENOTDIR;
      return;
    }
    // Taken before the names: a change while they are read moves it on.
    struct stat st {};
    if (::fstat(::dirfd(d), &st) == 0) {
      stamp_ = FolderStamp::of(st);
      listed_ = true;
    }
    std::vector<std::size_t> starts;
    while (dirent* e = ::readdir(d)) {
      std::string_view n(e->d_name);
      if (n == "." || n == "..") continue;
      if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) continue;
      }
      starts.push_back(text_.size());
      text_.insert(text_.end(), n.begin(), n.end());
      text_.push_back('\0');
    }
    ::closedir(d);
    names_.reserve(starts.size());
    for (std::size_t at : starts) names_.emplace_back(text_.data() + at);
    std::sort(names_.begin(), names_.end());
  }
  bool has(std::string_view name) const { return std::binary_search(names_.begin(), names_.end(), name); }
  // Whether the listing may stand for the folder as it is now.
  bool stillCurrent(const std::filesystem::path& dir) const {
    if (!listed_) return false;
    const auto now = FolderStamp::now(dir);
    return now && *now == stamp_;
  }
  bool listed() const { return listed_; }
  const FolderStamp& stamp() const { return stamp_; }
  std::int64_t listedAt() const { return listedAt_; }

 private:
  std::vector<char> text_;
  std::vector<std::string_view> names_;
  FolderStamp stamp_;
  std::int64_t listedAt_ = 0;
  bool listed_ = false;
};

std::filesystem::path folderPath(const std::filesystem::path& root, std::string_view folder) {
  return folder.empty() ? root : root / std::string(folder);
}

}  // namespace

class RegistryCleanup::FolderListings {
 public:
  std::filesystem::path root;
  std::vector<std::string> folders;
  // By index of folders; each part writes its own.
  std::vector<FolderNames> names;
  std::unordered_map<std::string_view, std::size_t> index;
  // What the last clean-up kept of the folders, and by index of folders
  // the one whose stamp the folder still had when it was to be listed (it
  // was not listed then).
  std::vector<CheckedFolders::Folder> previous;
  std::vector<const CheckedFolders::Folder*> sealed;
  std::int64_t settleNs = CheckedFolders::SETTLE_NS;
};

std::shared_ptr<RegistryCleanup::FolderListings> RegistryCleanup::listingsFor(
    const ResourceTable& map, const std::filesystem::path& root, std::vector<CheckedFolders::Folder> previous,
    std::int64_t settleNs) {
  auto l = std::make_shared<FolderListings>();
  l->root = root;
  l->previous = std::move(previous);
  l->settleNs = settleNs;
  // Entries of one folder mostly follow each other: the last folder is
  // compared first, and only a new one is looked up.
  std::unordered_set<std::string_view> seen;
  std::string_view last;
  bool any = false;
  for (const auto& e : map.list()) {
    // A storable name lies below the root, and so does its folder.
    if (!map.storable(e)) continue;
    const std::string_view dir = splitName(e.md5Name).first;
    if (any && dir == last) continue;
    last = dir;
    any = true;
    if (seen.insert(dir).second) l->folders.emplace_back(dir);
  }
  if (l->folders.empty()) return nullptr;
  l->names.resize(l->folders.size());
  l->sealed.assign(l->folders.size(), nullptr);
  for (std::size_t i = 0; i < l->folders.size(); ++i) l->index.emplace(l->folders[i], i);
  for (const auto& kept : l->previous)
    if (auto it = l->index.find(kept.path); it != l->index.end()) l->sealed[it->second] = &kept;
  return l;
}

void RegistryCleanup::list(FolderListings& l, std::size_t part, std::size_t parts) {
  for (std::size_t f = part; f < l.folders.size(); f += parts) {
    const auto dir = folderPath(l.root, l.folders[f]);
    if (const auto* kept = l.sealed[f]) {
      const auto now = FolderStamp::now(dir);
      if (now && *now == kept->stamp && CheckedFolders::settled(kept->stamp, kept->listedAt, l.settleNs)) continue;
      l.sealed[f] = nullptr;
    }
    l.names[f] = FolderNames(dir);
  }
}

RegistryCleanup::Plan RegistryCleanup::plan(const platform::StoreObject& registry, const ResourceTable& map,
                                            std::size_t maxParts) {
  Plan p;
  // The records are walked in their order, in parts at once (the registry
  // is only read meanwhile). Records mostly come in the map's order (an
  // update records its files as the archive brings them), so each is first
  // compared with the entry after the last one found, and looked up in the
  // map only when that is another name: the walk goes through both in
  // order instead of hashing into either at random.
  const auto list = map.list();
  std::vector<std::uint8_t> kept(list.size(), 0);
  std::size_t parts = std::max<std::size_t>(1, std::min(maxParts, registry.size() / 2048));
  std::vector<std::vector<Plan::Outdated>> outdated(parts);
  platform::runInParallel(parts, [&](std::size_t part) {
    std::size_t next = 0;
    registry.forEachTextIn("name", part, parts, [&](std::string_view name, std::optional<std::string_view> stored) {
      const ResourceProperty* entry = next < list.size() && list[next].key == name ? &list[next] : map.find(name);
      if (entry) next = static_cast<std::size_t>(entry - list.data()) + 1;
      if (entry && stored && *stored == entry->md5Name && map.storable(*entry)) {
        kept[static_cast<std::size_t>(entry - list.data())] = 1;
        return;
      }
      outdated[part].push_back({std::string(name), stored ? std::string(*stored) : std::string(), false});
    });
  });
  for (auto& o : outdated) std::move(o.begin(), o.end(), std::back_inserter(p.outdated));

  // The kept records in the map's order, by folder: each part of the map
  // gathers its own and where their folder changes (records of one folder
  // mostly follow each other), and the runs are joined in order.
  struct Part {
    std::vector<const ResourceProperty*> kept;
    std::vector<std::pair<std::string_view, std::uint32_t>> runs;  // folder, first of kept
  };
  parts = std::max<std::size_t>(1, std::min(maxParts, list.size() / 2048));
  std::vector<Part> got(parts);
  platform::runInParallel(parts, [&](std::size_t part) {
    Part& mine = got[part];
    for (std::size_t i = list.size() * part / parts, to = list.size() * (part + 1) / parts; i < to; ++i) {
      if (!kept[i]) continue;
      const std::string_view dir = splitName(list[i].md5Name).first;
      if (mine.runs.empty() || mine.runs.back().first != dir)
        mine.runs.emplace_back(dir, static_cast<std::uint32_t>(mine.kept.size()));
      mine.kept.push_back(&list[i]);
    }
  });
  std::size_t total = 0;
  for (const auto& g : got) total += g.kept.size();
  p.kept.reserve(total);
  std::unordered_map<std::string_view, std::size_t> folderOf;
  for (const auto& g : got) {
    const auto base = static_cast<std::uint32_t>(p.kept.size());
    p.kept.insert(p.kept.end(), g.kept.begin(), g.kept.end());
    for (std::size_t r = 0; r < g.runs.size(); ++r) {
      const auto [dir, from] = g.runs[r];
      const auto to = r + 1 < g.runs.size() ? g.runs[r + 1].second : static_cast<std::uint32_t>(g.kept.size());
      auto [it, fresh] = folderOf.try_emplace(dir, p.folders.size());
      if (fresh) p.folders.push_back({dir, {}, std::nullopt});
      auto& into = p.folders[it->second].kept;
      for (auto i = from; i < to; ++i) into.push_back(base + i);
    }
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
  const std::int64_t settleNs = p.listed ? p.listed->settleNs : CheckedFolders::SETTLE_NS;
  for (std::size_t f = part; f < p.folders.size(); f += parts) {
    auto& folder = p.folders[f];
    const auto dir = folderPath(root, folder.path);
    const FolderNames* ahead = nullptr;
    const CheckedFolders::Folder* sealed = nullptr;
    if (p.listed && p.listed->root == root)
      if (auto it = p.listed->index.find(folder.path); it != p.listed->index.end()) {
        ahead = &p.listed->names[it->second];
        sealed = p.listed->sealed[it->second];
      }
    if (sealed && sealed->names == folder.kept.size()) {
      // The folder held these very names when it was last read, and has
      // not changed since: they are all there still.
      CheckedFolders::Fingerprint names;
      for (const auto i : folder.kept) names.add(splitName(p.kept[i]->md5Name).second);
      const auto now = names == sealed->fingerprint ? FolderStamp::now(dir) : std::nullopt;
      if (now && *now == sealed->stamp) {
        folder.checked = *sealed;
        continue;
      }
    }
    const bool current = ahead && ahead->stillCurrent(dir);
    const FolderNames read = current ? FolderNames() : FolderNames(dir);
    const FolderNames& names = current ? *ahead : read;
    CheckedFolders::Folder found;
    for (const auto i : folder.kept) {
      const std::string_view name = splitName(p.kept[i]->md5Name).second;
      const bool there = names.has(name);
      p.missing[i] = !there;
      if (!there) continue;
      found.fingerprint.add(name);
      ++found.names;
    }
    // Kept for the next start only when the listing can stand for the
    // folder while its stamp stays.
    if (names.listed() && CheckedFolders::settled(names.stamp(), names.listedAt(), settleNs)) {
      found.path = std::string(folder.path);
      found.stamp = names.stamp();
      found.listedAt = names.listedAt();
      folder.checked = std::move(found);
    }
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

std::optional<std::vector<CheckedFolders::Folder>> RegistryCleanup::checkedFolders(const Plan& p) {
  if (!p.checked || !p.listed) return std::nullopt;
  std::vector<CheckedFolders::Folder> folders;
  for (const auto& f : p.folders)
    if (f.checked) folders.push_back(*f.checked);
  if (folders == p.listed->previous) return std::nullopt;
  return folders;
}

std::vector<bool> RegistryCleanup::recordedAfter(const Plan& p, const ResourceTable& map) {
  // The records left are the kept ones whose files were there; every other
  // record apply() took out.
  std::vector<bool> recorded(map.size(), false);
  const ResourceProperty* first = map.list().data();
  for (std::size_t i = 0; i < p.kept.size(); ++i)
    if (!(p.checked && p.missing[i] != 0)) recorded[static_cast<std::size_t>(p.kept[i] - first)] = true;
  return recorded;
}

RegistryCleanup::Result RegistryCleanup::run(platform::StoreObject& registry, platform::LocalStore& store,
                                             const std::filesystem::path& root, const ResourceTable& map) {
  Plan p = plan(registry, map);
  check(p, root);
  return apply(p, registry, store);
}

}  // namespace vorn::resources
