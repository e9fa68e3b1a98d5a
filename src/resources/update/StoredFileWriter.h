#pragma once
// Puts downloaded archive entries into the storage root and records them in
// the downloaded registry: each written whole under its stored name (the name
// appears only once the content is complete), then recorded, then the store
// flushed, so an update cut short at any instant keeps every file it
// recorded and records no file it did not finish.
//
// An entry is only taken when it is the file the map names: the map must
// list it, its stored name must be a safe relative name, and its content must
// have the map's size (when the map gives one) and SHA-256 (when the map
// gives one). Anything else is left unwritten and unrecorded, and the next
// update asks for it again.
//
// submit() checks the digest and writes on the loop's worker pool, so that
// file system work runs beside the download instead of between its pieces;
// the record is made on the loop thread once the write is done. At most
// MAX_PENDING_BYTES of content (MAX_PENDING_FILES entries) are with the pool
// at a time: beyond that an entry is written on the spot, which holds the
// download back while the disk catches up. Room is counted by the workers
// themselves, so a long run of entries on the loop thread sees the pool
// empty as it empties, not only when the loop gets to the records.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "resources/MapChecksums.h"
#include "resources/ResourceProperty.h"
#include "resources/tar/TarFile.h"

namespace vorn::platform {
class LocalStore;
class StoreObject;
}  // namespace vorn::platform

namespace vorn::resources {

class StoredFileWriter : public std::enable_shared_from_this<StoredFileWriter> {
 public:
  enum class Outcome { Recorded, NotInMap, UnsafeName, WrongSize, WrongChecksum, WriteFailed };
  using Done = std::function<void(Outcome)>;

  static constexpr std::size_t MAX_PENDING_BYTES = 16u << 20;
  static constexpr std::size_t MAX_PENDING_FILES = 256;

  StoredFileWriter(std::filesystem::path root, std::shared_ptr<platform::LocalStore> store,
                   std::shared_ptr<platform::StoreObject> registry);

  void setChecksums(MapChecksums checksums) { checksums_ = std::move(checksums); }

  // entry: the map's entry for the file's name, or null. The file's buffer
  // is released in every case.
  Outcome write(TarFile& file, const ResourceProperty* entry);

  // The same, finished later: done runs on the loop thread after the record
  // (or at once, for an entry the quick checks refuse or that is written on
  // the spot). Records are made even when the caller has gone meanwhile.
  void submit(std::shared_ptr<TarFile> file, const ResourceProperty* entry, Done done);

  // Writes handed to the pool and not yet recorded.
  std::size_t pending() const { return pendingFiles_; }

  static const char* describe(Outcome outcome);

 private:
  // Name, size and path checks; nothing when the entry may be written.
  std::optional<Outcome> refuse(const TarFile& file, const ResourceProperty* entry,
                                std::filesystem::path* path) const;
  void record(const std::string& name, const std::string& storedName);

  std::filesystem::path root_;
  std::shared_ptr<platform::LocalStore> store_;
  std::shared_ptr<platform::StoreObject> registry_;
  MapChecksums checksums_;
  // What the workers hold: taken on submit, given back by the worker when
  // it is done with the bytes.
  struct Room {
    std::atomic<std::size_t> files{0};
    std::atomic<std::size_t> bytes{0};
  };
  std::shared_ptr<Room> room_ = std::make_shared<Room>();
  // Writes whose record has not been made yet (loop thread only).
  std::size_t pendingFiles_ = 0;
};

}  // namespace vorn::resources
