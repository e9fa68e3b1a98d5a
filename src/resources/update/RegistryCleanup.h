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
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

  struct Plan {
    struct Outdated {
      std::string name;
      std::string stored;  // empty when the record names no text
      bool deleteFile = false;  // a safe name no kept record still names
    };
    std::vector<Outdated> outdated;
    // Records the map agrees with; their stored names are the entries'.
    std::vector<const ResourceProperty*> kept;
    // Filled by check(): per kept record, whether its file is missing.
    std::vector<bool> missing;
    std::size_t filesDeleted = 0;
    std::vector<std::string> errors;  // for the log
    bool checked = false;
  };

  // The table must outlive the plan (kept points into it).
  static Plan plan(const platform::StoreObject& registry, const ResourceTable& map);
  static void check(Plan& plan, const std::filesystem::path& root);
  static Result apply(Plan& plan, platform::StoreObject& registry, platform::LocalStore& store);

  static Result run(platform::StoreObject& registry, platform::LocalStore& store, const std::filesystem::path& root,
                    const ResourceTable& map);
};

}  // namespace vorn::resources
