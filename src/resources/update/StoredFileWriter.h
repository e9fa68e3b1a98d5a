#pragma once
// Puts downloaded archive entries into the storage root and records them in
// the downloaded registry: each written whole under its stored name (the name
// appears only once the content is complete), then recorded, then the store
// flushed, so an update cut short at any instant keeps every file it
// recorded and records no file it did not finish.
//
// An entry is only taken when it is the file the map names: the map must
// list it, its stored name must be a safe relative name, and its content must
// have the map's SHA-256 when the map gives one. Anything else is left
// unwritten and unrecorded (a wrong digest is counted), and the next update
// asks for it again. The map's size is no proof: the archive's framing
// already shows the entry is whole, and a stale size must not make every
// update fetch the file again, so an entry of another size is recorded all
// the same, and the disagreement logged and counted once per name.
//
// A stored name is one file, so it is recorded for one logical name only:
// when the map gives two names the same stored name, the first one written
// or recorded keeps it, and the other is refused, unless the map promises
// both the same bytes (equal SHA-256s), in which case both records are true.
//
// submit() hands the digest check and the write to the loop's worker pool;
// the loop thread only checks names and sizes, and makes the record once the
// write is done. It never writes a file itself: a caller that gets entries
// faster than the disk takes them asks full() after each submit and holds
// its source back until roomAgain() (the update holds its download). What
// the workers hold is bounded that way by MAX_PENDING_BYTES, each file
// counted with FILE_OVERHEAD bytes besides its content (or one entry larger
// than the bound): the number of files in flight follows their sizes, from
// a few large ones to a few hundred small ones, and MAX_PENDING_FILES only
// caps the bookkeeping. A file costs a worker about what writing a page
// does (creating it, linking it into place), and takes at least a page in
// the page cache and on disk, so FILE_OVERHEAD is a page: counting less let
// a queue of small files hold a megabyte for a few milliseconds of work.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "resources/MapChecksums.h"
#include "resources/ResourceProperty.h"
#include "resources/tar/TarFile.h"

namespace vorn::platform {
class LocalStore;
class StoreObject;
}  // namespace vorn::platform

namespace vorn::resources {

class ResourceTable;

class StoredFileWriter : public std::enable_shared_from_this<StoredFileWriter> {
 public:
  enum class Outcome { Recorded, NotInMap, UnsafeName, WrongChecksum, WriteFailed, StoredNameTaken };
  using Done = std::function<void(Outcome)>;

  static constexpr std::size_t MAX_PENDING_BYTES = 1u << 20;
  static constexpr std::size_t FILE_OVERHEAD = 4096;
  static constexpr std::size_t MAX_PENDING_FILES = 4096;

  // map: the table the entries passed in come from (their digests are read
  // there, and it is kept while writes are under way); null for entries
  // made by hand, which are then taken without a digest.
  StoredFileWriter(std::filesystem::path root, std::shared_ptr<platform::LocalStore> store,
                   std::shared_ptr<platform::StoreObject> registry, std::shared_ptr<const ResourceTable> map = nullptr);

  // entry: the map's entry for the file's name, or null. The file's buffer
  // is released in every case. Synchronous, on the calling thread.
  Outcome write(TarFile& file, const ResourceProperty* entry);

  // The same, finished later: done runs on the loop thread after the record
  // (or at once, for an entry the quick checks refuse). Records are made
  // even when the caller has gone meanwhile. Without an installed loop the
  // write is made on the spot.
  void submit(std::shared_ptr<TarFile> file, const ResourceProperty* entry, Done done);

  // Writes handed to the pool and not yet recorded.
  std::size_t pending() const { return pendingFiles_; }
  // Of those, the ones whose bytes are still held (not written out yet),
  // and their bytes with FILE_OVERHEAD each. A worker lowers these as soon
  // as it has let go of a file's buffer, not when the loop gets round to
  // the record: a loop busy parsing would otherwise see the workers' queue
  // as full while they stand idle, and hold the download for nothing.
  std::size_t unwritten() const { return unwrittenFiles_.load(std::memory_order_relaxed); }
  std::size_t unwrittenBytes() const { return unwrittenBytes_.load(std::memory_order_relaxed); }
  // At or above a bound: the caller should give no more for now.
  bool full() const { return unwritten() >= MAX_PENDING_FILES || unwrittenBytes() >= MAX_PENDING_BYTES; }
  // Down to half of both bounds: a caller that held back may go on.
  bool roomAgain() const {
    return unwritten() <= MAX_PENDING_FILES / 2 && unwrittenBytes() <= MAX_PENDING_BYTES / 2;
  }

  static const char* describe(Outcome outcome);

  // Names recorded with a size other than the map's (each once), and
  // entries refused for their SHA-256.
  std::size_t sizeDisagreements() const { return sizeNoted_.size(); }
  std::size_t checksumFailures() const { return checksumFailures_; }

 private:
  struct Job;
  // Name, size and path checks; nothing when the entry may be written.
  std::optional<Outcome> refuse(const TarFile& file, const ResourceProperty* entry) const;
  const MapChecksums::Digest* digestOf(const ResourceProperty& entry) const;
  static Outcome writeChecked(const TarFile& file, const std::filesystem::path& path,
                              const MapChecksums::Digest* want, std::string* error);
  void record(const std::string& name, std::string_view storedName);
  // Whether the entry's stored name may be another logical name's too.
  bool shared(const ResourceProperty& entry) const;
  // Whether another logical name holds the entry's stored name.
  bool storedNameTaken(const ResourceProperty& entry) const;
  // After a write: counts and logs what the outcome says about the entry.
  void settled(const TarFile& file, std::size_t bytes, const ResourceProperty& entry, Outcome outcome);

  std::filesystem::path root_;
  std::shared_ptr<platform::LocalStore> store_;
  std::shared_ptr<platform::StoreObject> registry_;
  std::shared_ptr<const ResourceTable> map_;
  // Stored names the map gives more than one logical name, with those names.
  std::unordered_map<std::string_view, std::vector<std::string_view>> sharedStored_;
  // Loop thread only.
  // Stored names written or being written by this writer, and for whom.
  std::unordered_map<std::string, std::string> claims_;
  std::unordered_set<std::string> sizeNoted_;
  std::size_t checksumFailures_ = 0;
  std::size_t pendingFiles_ = 0;
  // Raised on the loop, lowered on the workers (a job's completion holds
  // the writer, so it outlives the job).
  std::atomic<std::size_t> unwrittenFiles_{0};
  std::atomic<std::size_t> unwrittenBytes_{0};
};

}  // namespace vorn::resources
