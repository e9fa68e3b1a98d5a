#pragma once
// Before an update, the downloaded registry is brought in line with the map
// and the disk: a record stands for a file of its stored name in the storage
// root, so a record whose name the map no longer has, or has under another
// stored name, loses its record and its old file; a record whose file has
// gone loses its record. Every removal is flushed at once.
//
// The work comes in three steps so that the event thread makes no system
// call per record: plan() compares the records with the map (loop thread,
// memory only); check() looks at the disk (any thread: it reads each folder
// the records name once, instead of asking for every file, and deletes the
// outdated files); apply() removes the records (loop thread). run() does
// the three in a row.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resources/update/CheckedFolders.h"

namespace vorn::platform {
class LocalStore;
class StoreObject;
}  // namespace vorn::platform

namespace vorn::resources {

class ResourceProperty;
class ResourceTable;

class RegistryCleanup {
 public:
  RegistryCleanup() = delete;

  struct Result {
    std::size_t kept = 0;
    std::size_t outdated = 0;  // not in the map or under another stored name
    std::size_t vanished = 0;  // the file was missing
    std::size_t filesDeleted = 0;
  };

  // The folders read ahead, on the pool, while the update waits
  // for something else (its level list), so that the reading is off the
  // path the warm start waits on. check() takes a folder's listing from here
  // only while the folder is the one listed and unchanged since (same
  // identity, modification and change times: every name added, removed or
  // renamed in it changes them), and reads the folder itself otherwise.
  // A folder the last clean-up found complete (previous: what it kept, see
  // CheckedFolders) and that has kept its stamp since is not listed at
  // all: check() takes it as complete while its records name the same
  // files and its stamp still holds.
  class FolderListings;
  // Any thread, while the map is not changed: the folders the map's
  // storable entries lie in (the only ones a record that stays can name).
  // Nothing when there are none.
  static std::shared_ptr<FolderListings> listingsFor(const ResourceTable& map, const std::filesystem::path& root,
                                                     std::vector<CheckedFolders::Folder> previous = {},
                                                     std::int64_t settleNs = CheckedFolders::SETTLE_NS);
  // Any thread: one of `parts` shares of the folders (i % parts == part).
  static void list(FolderListings& listings, std::size_t part, std::size_t parts);

  struct Plan {
    struct Outdated {
      std::string name;
      std::string stored;  // empty when the record names no text
      bool deleteFile = false;  // a safe name no kept record still names
    };
    std::vector<Outdated> outdated;
    // Records the map agrees with; their stored names are the entries'.
    std::vector<const ResourceProperty*> kept;
    // The kept records by folder (views into the entries' names).
    struct Folder {
      std::string_view path;
      std::vector<std::uint32_t> kept;
      // Filled by check(): what to keep of the folder for the next start,
      // when the listing can stand for it.
      std::optional<CheckedFolders::Folder> checked;
    };
    std::vector<Folder> folders;
    // Filled by check(): per kept record, whether its file is missing (a
    // byte each, so that parts written by different threads never share).
    std::vector<std::uint8_t> missing;
    std::size_t filesDeleted = 0;
    std::vector<std::string> errors;  // for the log
    bool checked = false;
    // Listings read ahead, complete (every part listed), or none.
    std::shared_ptr<const FolderListings> listed;
  };

  // The table must outlive the plan (kept points into it). The records are
  // walked in up to `parts` parts at once; nothing may change the registry
  // meanwhile. Kept records come in the map's order, outdated ones in the
  // registry's.
  static Plan plan(const platform::StoreObject& registry, const ResourceTable& map, std::size_t parts = 1);
  // One of `parts` shares of the work (the folders i with i % parts ==
  // part; the outdated files in part 0), so that the pool can read the
  // folders side by side. Parts may run at the same time.
  static void check(Plan& plan, const std::filesystem::path& root, std::size_t part = 0, std::size_t parts = 1);
  // After every part: the plan is complete.
  static void checked(Plan& plan) { plan.checked = true; }
  static Result apply(Plan& plan, platform::StoreObject& registry, platform::LocalStore& store);
  // After every part: what the next start should keep of the folders, when
  // it differs from what this one was given with the listings (nothing
  // otherwise, and without listings).
  static std::optional<std::vector<CheckedFolders::Folder>> checkedFolders(const Plan& plan);
  // After apply(): per entry of the map the plan was made with, whether the
  // registry has its record, without asking the registry for each.
  static std::vector<bool> recordedAfter(const Plan& plan, const ResourceTable& map);

  static Result run(platform::StoreObject& registry, platform::LocalStore& store, const std::filesystem::path& root,
                    const ResourceTable& map);
};

}  // namespace vorn::resources
