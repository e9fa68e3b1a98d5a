#pragma once
// What a resource update downloads and in which groups: the choice of the
// missing files from the resource map, and their split into sub-downloads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/ResourceProperty.h"

namespace vorn::resources {

class TarUpdatePlan {
 public:
  TarUpdatePlan() = delete;

  using NamePredicate = std::function<bool(std::string_view)>;
  using EntryPredicate = std::function<bool(const ResourceProperty&)>;

  // The names the level lists use for an entry: they name the art by its
  // normal-quality path, so with the low-quality art in use the first
  // "gfx/low" in the name stands for "gfx".
  static std::string levelListName(std::string_view name, bool low);

  struct Choice {
    std::vector<std::string> names;     // in the map's order
    std::vector<std::string> unsafe;    // wanted, but their stored name may not go below the root
  };
  // Every storage entry that is not recorded and is wanted: set for the
  // interface or the preload, or named by the level list.
  // recorded is asked of entries of the list itself.
  static Choice chooseFiles(std::span<const ResourceProperty> list, const EntryPredicate& recorded,
                            const NamePredicate& inLevelList, bool low);

  // How many names each sub-download takes: per = total / streams (rounded
  // down); the first takes per, each further one per + 1, the last what is
  // left. As many names as streams, or fewer, go into one.
  static std::vector<std::size_t> groupSizes(std::size_t total, std::uint32_t streams);
  static std::vector<std::vector<std::string>> split(const std::vector<std::string>& names, std::uint32_t streams);
  // The same, moving the names into the groups (a copy of tens of thousands
  // of names is megabytes).
  static std::vector<std::vector<std::string>> split(std::vector<std::string>&& names, std::uint32_t streams);
};

}  // namespace vorn::resources
