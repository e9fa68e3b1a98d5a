#pragma once
// The entries of a resource map: ResourceProperty records in the order they
// were added, found by logical name through an open-addressing index, with
// all their text in one arena the table owns.
//
// A table is built by ResourceMapReader (from the map's JSON) or by a
// Builder, and then classified once against the resource lists:
//
//   ResourceMapReader reader;
//   ResourceTable table = reader.read(bytes);   // throws ResourceMapError
//   config.extendDownloadDirs(level);
//   table.classify(config);
//
// prepareTable() in ResourceMapReader.h does the three steps at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/MapChecksums.h"
#include "resources/ResourceProperty.h"

namespace vorn::resources {

class ResourceConfig;

class ResourceTable {
 public:
  class Builder;

  ResourceTable() = default;
  ResourceTable(ResourceTable&&) noexcept = default;
  ResourceTable& operator=(ResourceTable&&) noexcept = default;
  // Entries point into the arena; a copy would have to rebuild them all, and
  // nothing needs one.
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // The entry of a logical name, or nullptr.
  const ResourceProperty* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Every entry in the order of creation.
  std::span<const ResourceProperty> list() const { return entries_; }

  // The SHA-256 the map gives for an entry of this table, or nullptr.
  const MapChecksums::Digest* sha256(const ResourceProperty& entry) const {
    return entry.digestSlot ? &digests_[entry.digestSlot - 1] : nullptr;
  }
  std::size_t digestCount() const { return digests_.size(); }

  // Bytes the table holds: entries, text, index and digests.
  std::size_t bytesHeld() const;

  // Sets the placement and download flags of every entry from the lists:
  // placement by the first of serverDirs, appDirs, appStorageDirs that
  // matches (pathInServer, pathInApp, pathInStorage; none when none
  // matches), pathInPreload by preloadDirs and pathInGui by downloadDirs,
  // independently of the placement. Flags set earlier are replaced. In up
  // to `parts` parts at once.
  void classify(const ResourceConfig& config, std::size_t parts = 1);

  // FileSystem::isStoredName(entry.md5Name) for an entry of this table:
  // kept from checkStoredNames() while no root and no reserved path has
  // changed since, asked again otherwise. A warm start asks it of every
  // entry and then again of every record of the registry.
  bool storable(const ResourceProperty& entry) const;
  // Any thread, while no other uses the table; in up to `parts` parts at
  // once.
  void checkStoredNames(std::size_t parts = 1);
  bool storedNamesCurrent() const;

  // The entries, their digests and text as bytes (little-endian counts and
  // offsets), for a copy kept on the device; the flags are not kept.
  void encode(std::string& out) const;
  // A table of encoded bytes that the owner keeps: the text stays where it
  // lies there, and the owner lives as long as the table; its stored names
  // come checked (checkStoredNames). Nothing when the bytes are not such a
  // table (any count, offset or length out of place, an entry without a
  // stored name).
  // In up to `parts` parts at once.
  static std::optional<ResourceTable> decode(std::string_view bytes, std::shared_ptr<const void> owner,
                                             std::size_t parts = 1);

 private:
  // Fixed-size blocks, so entries never move when more text arrives.
  struct Arena {
    std::vector<std::unique_ptr<char[]>> blocks;
    std::vector<std::shared_ptr<const void>> kept;  // memory of others the text lies in
    char* cursor = nullptr;
    std::size_t left = 0;
    std::size_t bytes = 0;  // in all blocks
    std::string_view keep(std::string_view text, std::size_t hint);
  };

  // hashes: per entry, the hash of its key. dropped: per entry, whether it
  // only stands for a dropped member; empty when nothing was dropped.
  void buildIndex(std::vector<std::uint64_t> hashes, std::vector<bool> dropped);
  std::int64_t slotOf(std::string_view key, std::uint64_t hash) const;

  Arena arena_;
  std::vector<ResourceProperty> entries_;
  std::vector<MapChecksums::Digest> digests_;
  // 0 is a free slot; otherwise the key hash's upper half and entry index + 1.
  std::vector<std::uint64_t> slots_;
  std::uint64_t slotMask_ = 0;
  std::uint64_t seed_ = 0;
  std::uint64_t storedNamesChecked_ = 0;  // the generation checkStoredNames() saw; 0: never
};

// Adds entries one by one. A logical name given again replaces the earlier
// record's stored name and size but keeps its place in the list, as decoding
// a JSON object with a repeated member does; the last word may also be that
// the name is no entry at all (drop).
class ResourceTable::Builder {
 public:
  // textHint: about how many bytes of text will be added (the size of the
  // map's JSON is a bound), so the arena takes it in one block.
  explicit Builder(std::size_t textHint = 0);

  void reserve(std::size_t entries, std::size_t digests = 0);
  // Records so far, repeats and drops included, and their digests.
  std::size_t size() const { return table_.entries_.size(); }
  std::size_t digestCount() const { return table_.digests_.size(); }
  void add(std::string_view key, std::string_view md5Name, std::uint32_t size = 0,
           const MapChecksums::Digest* sha256 = nullptr);
  // The name's member is not an entry: an earlier record of it is removed,
  // a later add brings it back in the earlier place.
  void drop(std::string_view key);

  // Takes another builder's records after this one's, as if they had been
  // added here in their order: parts of one map decoded at once, each into
  // a builder of its own (of this process, so the keys hash alike). Their
  // text stays where it is.
  void append(Builder&& other);

  ResourceTable build() &&;

 private:
  ResourceTable table_;
  std::vector<std::uint64_t> hashes_;
  std::vector<bool> dropped_;
  std::size_t hint_;
};

}  // namespace vorn::resources
