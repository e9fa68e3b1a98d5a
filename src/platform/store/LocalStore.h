#pragma once
// The local key-value store: named stores of JSON values, persisted by an
// explicit flush(). Every opener of a name gets the same store. A flush is
// atomic (a kill at any instant leaves the content of some completed flush)
// and costs in proportion to what changed since the previous flush, not to
// the size of the store.
//
// Object values can be held as live StoreObject entries: a Part that keeps
// the entry sees later changes made through the store, and its own changes
// land on disk with the next flush by anyone. Replacing or removing the key
// detaches the held object: it stays usable for its holder but no longer
// belongs to the store.
//
// On disk a store is a snapshot file and an append-only journal of the
// changes of each flush (see JournalStore.h). Damaged files open with what can
// be recovered; what was dropped is logged and the damaged file is kept beside
// the store before anything overwrites it.
//
// Use from the loop thread only. One process at a time may write a store
// folder: two processes writing the same store would lose each other's
// flushes. The folder's lock (an flock on ".lock" in it) is taken before the
// first byte is written and held to the end of the process (or closeAll); a
// process that finds it taken is refused with a StoreError naming the folder.
// Programs that will write take it at start with lockDirectory(), so that a
// second one is refused before it does anything.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::platform {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LocalStore;

class StoreObject {
 public:
  virtual ~StoreObject() = default;
  virtual bool has(std::string_view key) const = 0;
  // The member's value, or null when absent.
  virtual nlohmann::json get(const std::string& key) const = 0;
  // Throws StoreError for a value nested deeper than maxValueDepth - 1 levels.
  virtual void set(const std::string& key, nlohmann::json value) = 0;
  virtual bool erase(const std::string& key) = 0;
  virtual void clear() = 0;
  virtual std::size_t size() const = 0;
  // Room for that many members in all, for a holder about to add many (an
  // update about to record its files): nothing changes but the capacity.
  virtual void reserve(std::size_t members) = 0;
  virtual void forEach(const std::function<void(const std::string&, const nlohmann::json&)>& fn) const = 0;
  // Every member's key and, when the member is an object holding a text
  // under field, that text (as textOf gives it), without decoding anything
  // else. Both are valid during their call; fn may change the object, and
  // the walk goes over the members there when it began.
  using TextVisitor = std::function<void(std::string_view key, std::optional<std::string_view> text)>;
  virtual void forEachText(std::string_view field, const TextVisitor& fn) const = 0;
  // The same for one of `parts` shares of the members, in their order (the
  // shares in order make the whole walk). Several threads may walk shares
  // at once while nothing changes the object; fn must not change it.
  virtual void forEachTextIn(std::string_view field, std::size_t part, std::size_t parts,
                             const TextVisitor& fn) const = 0;
  virtual nlohmann::json snapshot() const = 0;
  // The text under `field` of the member `key`, when that member is an
  // object holding a text there; nothing otherwise. Valid until the object
  // next changes. Cheaper than get() for an object that keeps its members
  // encoded: nothing is decoded.
  virtual std::optional<std::string_view> textOf(std::string_view key, std::string_view field) const = 0;
  // False once the key was replaced or removed in the store (or the store was
  // closed).
  virtual bool attached() const = 0;
};

class LocalStore {
 public:
  // Values nested deeper than this are refused by set(): the reader of the
  // store files stops at this depth so that a damaged file cannot exhaust the
  // stack, and everything written must read back.
  static constexpr std::size_t maxValueDepth = 512;

  virtual ~LocalStore() = default;

  // Where stores live (default: storage root / ".store"). Set before opening.
  static void setDirectory(std::filesystem::path dir);
  static std::filesystem::path directory();
  // Takes the lock of directory() (or dir) for this process, creating the
  // folder; nothing when this process holds it already. Throws StoreError
  // when another process holds it. A folder where no file can be made at all
  // (read-only, no space) is used unlocked: nothing can be written there to
  // damage, and the write that fails says why.
  static void lockDirectory();
  static void lockDirectory(const std::filesystem::path& dir);
  // Letters, digits, '_', '-' and '.', not starting with '.', at most 128.
  static bool isValidName(const std::string& name);
  // Opens (or returns the already open) store of that name in directory().
  // Throws StoreError for a name that is not a plain file name. Opening only
  // reads; files are written by flush().
  static std::shared_ptr<LocalStore> open(const std::string& name);
  // Starts reading the files of the store of that name in directory() on a
  // thread of its own, for a program that will open it once something it
  // waits for (a request) is done: open() then takes what was read instead
  // of reading on its own thread, as long as both files are still the ones
  // read (same file, size and times); otherwise it reads them again.
  // Nothing when the store is open or being read already, or for an invalid
  // name (open() says why).
  static void prefetch(const std::string& name);
  // Tests and tools: forget open stores without flushing them (their objects
  // detach; a store still held elsewhere refuses to flush) and let go of the
  // folder locks.
  static void closeAll();
  // Whether every flush also waits for the disk (fdatasync). Off by default:
  // a flush is atomic under a kill either way; syncing only narrows what a
  // power loss can take back to the last flush.
  static void setSyncEveryFlush(bool sync);
  static bool syncEveryFlush();

  virtual const std::string& name() const = 0;
  virtual bool has(const std::string& key) const = 0;
  virtual nlohmann::json get(const std::string& key) const = 0;  // null when absent
  // Throws StoreError for a value nested deeper than maxValueDepth levels.
  virtual void set(const std::string& key, nlohmann::json value) = 0;
  virtual bool remove(const std::string& key) = 0;
  virtual void clear() = 0;
  virtual std::vector<std::string> keys() const = 0;
  // The live object under key; when the key is absent or not an object it is
  // first set to an empty object. The same key gives the same object until
  // the key is replaced or removed.
  virtual std::shared_ptr<StoreObject> object(const std::string& key) = 0;
  // The whole content as one JSON object.
  virtual nlohmann::json snapshot() const = 0;
  // The member names of the object under key, without its values decoded;
  // false (and no call) when the key is absent or holds no object.
  virtual bool forEachMemberName(const std::string& key, const std::function<void(std::string_view)>& fn) const = 0;

  // Persists every change since the last flush. Throws StoreError when the
  // disk refuses; the store then still holds the changes and a later flush
  // retries them.
  virtual void flush() = 0;
  // flush(), and then, when the journal holds more than the snapshot, a
  // fresh snapshot in its place, written as every compaction is (temporary
  // file, synced, renamed, then a fresh journal), so that the next open reads
  // one file instead of replaying every batch. For the end of a large change
  // (an update that recorded many files), not for every flush: it rewrites
  // the whole store. Throws StoreError as flush() does; a compaction that
  // fails is logged and leaves the flushed journal in force.
  virtual void flushCompacting() = 0;
  // Bytes this store wrote to disk since it was opened.
  virtual std::uint64_t bytesWritten() const = 0;
};

}  // namespace vorn::platform
