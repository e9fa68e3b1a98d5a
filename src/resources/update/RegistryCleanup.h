#pragma once
// Before an update, the downloaded registry is brought in line with the map
// and the disk: a record stands for a file of its stored name in the storage
// root, so a record whose name the map no longer has, or has under another
// stored name, loses its record and its old file; a record whose file has
// gone loses its record. Every removal is flushed at once.

#include <cstddef>
#include <filesystem>

namespace vorn::platform {
class LocalStore;
class StoreObject;
}  // namespace vorn::platform

namespace vorn::resources {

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

  static Result run(platform::StoreObject& registry, platform::LocalStore& store, const std::filesystem::path& root,
                    const ResourceTable& map);
};

}  // namespace vorn::resources
