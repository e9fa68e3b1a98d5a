#pragma once
// The store on disk: NAME.snapshot holds the whole content at some
// generation, NAME.journal the batches of changes flushed since. A flush
// appends one framed batch with the keys and members changed since the last
// flush, so its cost follows the change, not the store. When the journal has
// grown past compactionFactor times the snapshot, the flush instead writes a
// new snapshot of the next generation (temporary file, fsync, rename) and then
// a fresh journal; a journal of another generation is never replayed, so a
// kill between the two renames leaves the new snapshot alone in force.
//
// Opening only reads. Repairs (cutting a torn append, keeping copies of
// damaged files, rewriting a damaged snapshot) wait for the first flush.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/fs/FileSystem.h"
#include "platform/store/LocalStore.h"
#include "platform/store/StoreImage.h"
#include "platform/store/StoreMembers.h"

namespace vorn::platform {

class StoreEntry;

class JournalStore final : public LocalStore {
 public:
  static constexpr std::uint64_t compactionFactor = 4;
  // Below this the journal is never compacted: tiny stores would otherwise
  // rewrite their snapshot every few flushes.
  static constexpr std::uint64_t minCompactionBytes = 64 * 1024;

  // The files as read and recovered, not yet a store. Reading them takes
  // files and memory only, so it may run on any thread (LocalStore::prefetch
  // does it on one of its own while the program waits for something else).
  struct Reading {
    // What a file was when it was read: a store is made of a reading only
    // while both files are still the ones read.
    struct File {
      bool present = false;
      int error = 0;  // present but unreadable
      FileSystem::Stamp stamp;
    };
    File snapshot, journal;
    std::uint64_t snapshotBytes = 0;  // as read
    StoreImage image;
    bool current(const std::filesystem::path& dir, const std::string& name) const;
  };
  static Reading read(const std::string& name, const std::filesystem::path& dir);

  JournalStore(std::string name, std::filesystem::path dir);
  JournalStore(std::string name, std::filesystem::path dir, Reading reading);
  ~JournalStore() override;
  JournalStore(const JournalStore&) = delete;
  JournalStore& operator=(const JournalStore&) = delete;

  // Detaches every entry and closes the journal; flush() then refuses.
  void close();

  const std::string& name() const override { return name_; }
  bool has(const std::string& key) const override;
  nlohmann::json get(const std::string& key) const override;
  void set(const std::string& key, nlohmann::json value) override;
  bool remove(const std::string& key) override;
  void clear() override;
  std::vector<std::string> keys() const override;
  std::shared_ptr<StoreObject> object(const std::string& key) override;
  nlohmann::json snapshot() const override;
  bool forEachMemberName(const std::string& key, const std::function<void(std::string_view)>& fn) const override;
  void flush() override;
  void flushCompacting() override;
  std::uint64_t bytesWritten() const override { return bytesWritten_; }

  std::filesystem::path snapshotPath() const;
  std::filesystem::path journalPath() const;

  // From attached entries.
  void memberChanged(const std::string& key, const std::string& member);
  void entryReplaced(const std::string& key);

 private:
  struct Slot {
    StoreValue value;                   // when not live
    std::shared_ptr<StoreEntry> live;   // the object handed out, if any
  };
  // What changed under a key since the last flush: the whole value (or its
  // removal), or only these members of its live object.
  struct Change {
    bool whole = false;
    std::set<std::string> members;
  };

  void adopt(Reading reading);
  void logLine(const std::string& text) const;
  nlohmann::json valueOf(const Slot& slot) const;
  // The slot's value as CBOR, appended to out.
  void encodeValue(const Slot& slot, std::string& out) const;
  void replaceSlot(std::map<std::string, Slot>::iterator it);
  bool hasChanges() const { return cleared_ || !changes_.empty(); }
  std::string encodeBatch() const;
  void prepareDirectory();
  void keepCopies();
  void appendBatch(const std::string& record);
  void compact();
  void closeJournal();

  std::string name_;
  std::filesystem::path dir_;
  std::map<std::string, Slot> data_;
  bool cleared_ = false;
  std::map<std::string, Change> changes_;
  bool closed_ = false;

  std::uint64_t generation_ = 0;
  std::uint64_t snapshotBytes_ = 0;
  int journalFd_ = -1;
  std::uint64_t journalEnd_ = 0;  // end of the last committed batch
  bool journalTail_ = false;      // bytes after journalEnd_ to cut before appending
  bool needsCompaction_ = true;   // no journal to append to: write a snapshot
  bool keepSnapshotCopy_ = false;
  bool keepJournalCopy_ = false;
  // Files that could not be read; moved aside before anything is written.
  std::vector<std::filesystem::path> obstacles_;
  bool directoryReady_ = false;
  std::uint64_t bytesWritten_ = 0;
};

}  // namespace vorn::platform
