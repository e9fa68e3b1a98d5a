#include "platform/store/JournalStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "platform/log/DebugConsole.h"
#include "platform/store/StoreCodec.h"
#include "platform/store/StoreEntry.h"
#include "platform/store/StoreImage.h"

namespace vorn::platform {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string reason(int err) { return std::strerror(err); }

struct ReadResult {
  // Nothing when absent or unreadable; shared, so that a snapshot's objects
  // may keep their members where they lie in it.
  std::shared_ptr<const char[]> bytes;
  std::size_t size = 0;
  int error = 0;      // set when the file exists but cannot be read
  struct stat st {};  // when opened
  std::string_view view() const { return {bytes.get(), size}; }
};

JournalStore::Reading::File identity(bool present, int error, const struct stat& st) {
  JournalStore::Reading::File f;
  f.present = present;
  f.error = error;
  if (present) f.stamp = FileSystem::stampOf(st);
  return f;
}

// Reads into memory it has not zeroed first, in pieces at once for a large
// file (a snapshot of a registry with a record per file is read at every
// start); one that grew while it was read goes on to its end.
ReadResult readWhole(const fs::path& p) {
  ReadResult r;
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) r.error = errno;
    return r;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat& st = r.st;
  if (::fstat(fd, &st) != 0) {
    r.error = errno;
    return r;
  }
  const std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  auto buffer = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(size, 1));
  // Shorter than it was: what came in counts.
  std::size_t length = FileSystem::readAtOnce(fd, buffer.get(), size, 4, r.error);
  if (r.error) return r;
  if (length == size) {
    std::string grown;
    char more[1 << 14];
    for (off_t at = static_cast<off_t>(size);;) {
      const ssize_t n = ::pread(fd, more, sizeof more, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        r.error = errno;
        return r;
      }
      if (n == 0) break;
      grown.append(more, static_cast<std::size_t>(n));
      at += n;
    }
    if (!grown.empty()) {
      auto whole = std::make_unique_for_overwrite<char[]>(size + grown.size());
      std::memcpy(whole.get(), buffer.get(), size);
      std::memcpy(whole.get() + size, grown.data(), grown.size());
      buffer = std::move(whole);
      length = size + grown.size();
    }
  }
  r.bytes = std::shared_ptr<const char[]>(buffer.release(), std::default_delete<const char[]>());
  r.size = length;
  return r;
}

// Writes at offset until done; returns the bytes written and leaves errno set
// when it stopped early.
std::size_t pwriteAll(int fd, std::string_view bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done;
    }
    if (n == 0) {
      errno = EIO;
      return done;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// A new file, on the disk before it is renamed anywhere: a rename of a file
// whose data is still in memory can surface as an empty file after a power
// loss, and the snapshot is the one file that must never do so. Written in
// pieces, so a large store never exists whole in memory a second time; a
// file not finished is removed again.
class SyncedFile {
 public:
  explicit SyncedFile(fs::path p) : path_(std::move(p)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw StoreError("cannot create " + path_.string() + ": " + reason(errno));
  }
  ~SyncedFile() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  SyncedFile(const SyncedFile&) = delete;
  SyncedFile& operator=(const SyncedFile&) = delete;

  void append(std::string_view bytes) {
    if (pwriteAll(fd_, bytes, static_cast<off_t>(size_)) != bytes.size()) fail(errno);
    size_ += bytes.size();
  }
  void finish() {
    bool ok = ::fsync(fd_) == 0;
    int err = errno;
    if (::close(fd_) != 0 && ok) {
      ok = false;
      err = errno;
    }
    fd_ = -1;
    if (!ok) {
      ::unlink(path_.c_str());
      throw StoreError("cannot write " + path_.string() + ": " + reason(err));
    }
  }
  std::uint64_t size() const { return size_; }

 private:
  [[noreturn]] void fail(int err) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(path_.c_str());
    throw StoreError("cannot write " + path_.string() + ": " + reason(err));
  }

  fs::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

void writeFileSynced(const fs::path& p, std::string_view bytes) {
  SyncedFile file(p);
  file.append(bytes);
  file.finish();
}

// What a compaction holds of the new snapshot before it goes to the file.
constexpr std::size_t kSnapshotPiece = 256 * 1024;

void syncDirectory(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems refuse to sync a directory; the renames still stand.
  (void)::fsync(fd);
  ::close(fd);
}

fs::path asideName(const fs::path& p, const char* what) {
  std::string base = p.string() + "." + what + "-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  fs::path candidate = base;
  for (int n = 2; fs::exists(fs::symlink_status(candidate)); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

}  // namespace

JournalStore::JournalStore(std::string name, fs::path dir) : name_(std::move(name)), dir_(std::move(dir)) {
  adopt(read(name_, dir_));
}

JournalStore::JournalStore(std::string name, fs::path dir, Reading reading)
    : name_(std::move(name)), dir_(std::move(dir)) {
  adopt(std::move(reading));
}

JournalStore::~JournalStore() {
  // Going away: holders of live objects keep theirs; the store needs no copy.
  for (auto& [key, slot] : data_)
    if (slot.live) slot.live->detach();
  closeJournal();
}

fs::path JournalStore::snapshotPath() const { return dir_ / (name_ + ".snapshot"); }
fs::path JournalStore::journalPath() const { return dir_ / (name_ + ".journal"); }

void JournalStore::logLine(const std::string& text) const { DebugConsole::write("LocalStore \"" + name_ + "\": " + text); }

JournalStore::Reading JournalStore::read(const std::string& name, const fs::path& dir) {
  Reading reading;
  auto snap = readWhole(dir / (name + ".snapshot"));
  auto jour = readWhole(dir / (name + ".journal"));
  // A file that could not be read counts as present, so that it never
  // matches one that is absent later.
  reading.snapshot = identity(snap.bytes || snap.error, snap.error, snap.st);
  reading.journal = identity(jour.bytes || jour.error, jour.error, jour.st);
  // The snapshot's objects keep their members where they lie in its bytes.
  const std::string_view sv = snap.view(), jv = jour.view();
  reading.image = StoreImage::load(snap.bytes ? &sv : nullptr, jour.bytes ? &jv : nullptr, snap.bytes);
  reading.snapshotBytes = snap.size;
  return reading;
}

bool JournalStore::Reading::current(const fs::path& dir, const std::string& name) const {
  for (auto [file, path] : {std::pair{&snapshot, dir / (name + ".snapshot")}, std::pair{&journal, dir / (name + ".journal")}}) {
    struct stat st {};
    const bool present = ::stat(path.c_str(), &st) == 0;
    if (!present && errno != ENOENT) return false;
    if (file->error || present != file->present) return false;
    if (!present) continue;
    if (FileSystem::stampOf(st) != file->stamp) return false;
  }
  return true;
}

void JournalStore::adopt(Reading reading) {
  for (auto [file, path] : {std::pair{&reading.snapshot, snapshotPath()}, std::pair{&reading.journal, journalPath()}})
    if (file->error) {
      logLine("cannot read " + path.string() + " (" + reason(file->error) + "); opening without it");
      obstacles_.push_back(path);
    }
  StoreImage& img = reading.image;
  for (const auto& note : img.notes) logLine(note);
  for (auto& [key, value] : img.data) data_[key].value = std::move(value);
  generation_ = img.generation;
  snapshotBytes_ = reading.snapshotBytes;
  needsCompaction_ = !img.journalUsable;
  journalEnd_ = img.journalEnd;
  journalTail_ = img.journalTail;
  keepSnapshotCopy_ = img.keepSnapshotCopy;
  keepJournalCopy_ = img.keepJournalCopy;
}

void JournalStore::close() {
  for (auto& [key, slot] : data_)
    if (slot.live) {
      // The holders keep their object; the store keeps a copy of it.
      slot.value = StoreValue();
      slot.value.isObject = true;
      slot.value.members = slot.live->members();
      slot.live->detach();
      slot.live.reset();
    }
  closeJournal();
  closed_ = true;
}

void JournalStore::closeJournal() {
  if (journalFd_ >= 0) ::close(journalFd_);
  journalFd_ = -1;
}

Json JournalStore::valueOf(const Slot& slot) const { return slot.live ? slot.live->snapshot() : slot.value.toJson(); }

void JournalStore::encodeValue(const Slot& slot, std::string& out) const {
  if (slot.live)
    slot.live->members().encode(out);
  else
    slot.value.encode(out);
}

void JournalStore::replaceSlot(std::map<std::string, Slot>::iterator it) {
  if (it->second.live) {
    it->second.live->detach();
    it->second.live.reset();
  }
}

bool JournalStore::has(const std::string& key) const { return data_.count(key) != 0; }

Json JournalStore::get(const std::string& key) const {
  auto it = data_.find(key);
  return it == data_.end() ? Json() : valueOf(it->second);
}

void JournalStore::set(const std::string& key, Json value) {
  if (StoreCodec::deeperThan(value, maxValueDepth))
    throw StoreError("store value for \"" + key + "\" is nested too deeply");
  auto it = data_.find(key);
  if (it == data_.end()) {
    data_[key].value = StoreValue::from(std::move(value));
  } else {
    replaceSlot(it);
    it->second.value = StoreValue::from(std::move(value));
  }
  entryReplaced(key);
}

bool JournalStore::remove(const std::string& key) {
  auto it = data_.find(key);
  if (it == data_.end()) return false;
  replaceSlot(it);
  data_.erase(it);
  entryReplaced(key);
  return true;
}

void JournalStore::clear() {
  for (auto it = data_.begin(); it != data_.end(); ++it) replaceSlot(it);
  data_.clear();
  changes_.clear();
  cleared_ = true;
}

std::vector<std::string> JournalStore::keys() const {
  std::vector<std::string> out;
  out.reserve(data_.size());
  for (const auto& [key, slot] : data_) out.push_back(key);
  return out;
}

std::shared_ptr<StoreObject> JournalStore::object(const std::string& key) {
  auto it = data_.find(key);
  if (it != data_.end() && it->second.live) return it->second.live;
  if (closed_) {
    // A closed store hands out plain objects: nothing could reach the disk.
    StoreMembers members;
    if (it != data_.end() && it->second.value.isObject) members = it->second.value.members;
    return std::make_shared<StoreEntry>(nullptr, key, std::move(members));
  }
  if (it != data_.end() && it->second.value.isObject) {
    it->second.live = std::make_shared<StoreEntry>(this, key, std::move(it->second.value.members));
    it->second.value = StoreValue();
    return it->second.live;
  }
  auto& slot = data_[key];
  slot.value = StoreValue();
  slot.live = std::make_shared<StoreEntry>(this, key, StoreMembers());
  entryReplaced(key);
  return slot.live;
}

Json JournalStore::snapshot() const {
  Json out = Json::object();
  for (const auto& [key, slot] : data_) out[key] = valueOf(slot);
  return out;
}

bool JournalStore::forEachMemberName(const std::string& key, const std::function<void(std::string_view)>& fn) const {
  auto it = data_.find(key);
  if (it == data_.end()) return false;
  const Slot& slot = it->second;
  const StoreMembers* members = slot.live ? &slot.live->members() : slot.value.isObject ? &slot.value.members : nullptr;
  if (!members) return false;
  members->forEach([&](std::string_view name, std::string_view) { fn(name); });
  return true;
}

void JournalStore::memberChanged(const std::string& key, const std::string& member) {
  auto& change = changes_[key];
  if (!change.whole) change.members.insert(member);
}

void JournalStore::entryReplaced(const std::string& key) {
  auto& change = changes_[key];
  change.whole = true;
  change.members.clear();
}

std::string JournalStore::encodeBatch() const {
  std::string body(1, StoreCodec::batchRecord);
  if (cleared_) StoreCodec::putClear(body);
  for (const auto& [key, change] : changes_) {
    auto it = data_.find(key);
    if (it == data_.end()) {
      StoreCodec::putRemove(body, key);
    } else if (change.whole || !it->second.live) {
      std::string cbor;
      encodeValue(it->second, cbor);
      StoreCodec::putSetEncoded(body, key, cbor);
    } else {
      const StoreMembers& members = it->second.live->members();
      for (const auto& member : change.members) {
        if (auto m = members.find(member))
          StoreCodec::putSetMemberEncoded(body, key, member, *m);
        else
          StoreCodec::putEraseMember(body, key, member);
      }
    }
  }
  return body;
}

void JournalStore::flush() {
  if (closed_) throw StoreError("store \"" + name_ + "\" is closed");
  // With nothing changed the files already open to this content, whatever
  // repairs they might want.
  if (!hasChanges()) return;
  prepareDirectory();
  keepCopies();
  std::string record;
  StoreCodec::frame(record, encodeBatch());
  std::uint64_t limit = std::max(minCompactionBytes, compactionFactor * snapshotBytes_);
  if (needsCompaction_ || journalEnd_ + record.size() > limit)
    compact();
  else
    appendBatch(record);
  cleared_ = false;
  changes_.clear();
}

void JournalStore::flushCompacting() {
  flush();
  // A journal that cannot be appended to is compacted by the next flush
  // anyway; a small one costs its replay less than a rewrite costs now.
  if (needsCompaction_ || journalEnd_ <= std::max(minCompactionBytes, snapshotBytes_)) return;
  // The flush stands: a compaction that fails leaves the journal in force,
  // and the next flush past the usual bound tries again.
  try {
    prepareDirectory();
    keepCopies();
    compact();
  } catch (const StoreError& e) {
    logLine(std::string("the journal stays as it is, not compacted (") + e.what() + ")");
  }
}

void JournalStore::prepareDirectory() {
  if (!directoryReady_) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) throw StoreError("cannot create the store folder " + dir_.string() + ": " + ec.message());
    // Nothing is written without the folder's lock.
    LocalStore::lockDirectory(dir_);
    // Temporary files of a compaction that was cut short never hold the
    // content in force.
    for (const auto& p : {snapshotPath(), journalPath()}) ::unlink((p.string() + ".tmp").c_str());
    directoryReady_ = true;
  }
  while (!obstacles_.empty()) {
    const fs::path& p = obstacles_.back();
    fs::path aside = asideName(p, "unreadable");
    if (::rename(p.c_str(), aside.c_str()) != 0 && errno != ENOENT)
      throw StoreError("cannot move the unreadable " + p.string() + " aside: " + reason(errno));
    logLine("moved the unreadable " + p.filename().string() + " to " + aside.filename().string());
    obstacles_.pop_back();
  }
}

void JournalStore::keepCopies() {
  // Every flush asks, and an update flushes once per file it records.
  if (!keepSnapshotCopy_ && !keepJournalCopy_) return;
  for (auto [flag, path] : {std::pair{&keepSnapshotCopy_, snapshotPath()}, std::pair{&keepJournalCopy_, journalPath()}}) {
    if (!*flag) continue;
    auto r = readWhole(path);
    if (r.bytes) {
      fs::path aside = asideName(path, "damaged");
      writeFileSynced(aside, r.view());
      bytesWritten_ += r.size;
      logLine("kept a copy of the damaged " + path.filename().string() + " as " + aside.filename().string());
    }
    *flag = false;
  }
}

void JournalStore::appendBatch(const std::string& record) {
  if (journalFd_ < 0) {
    journalFd_ = ::open(journalPath().c_str(), O_WRONLY | O_CLOEXEC);
    if (journalFd_ < 0) throw StoreError("cannot open " + journalPath().string() + ": " + reason(errno));
  }
  // A torn append (ours after a failed write, or a killed process's) must go
  // before the next batch, or the reader would stop at it and never reach
  // what follows.
  if (journalTail_) {
    if (::ftruncate(journalFd_, static_cast<off_t>(journalEnd_)) != 0)
      throw StoreError("cannot repair " + journalPath().string() + ": " + reason(errno));
    journalTail_ = false;
  }
  auto failed = [this](const char* what) {
    int err = errno;
    journalTail_ = true;
    if (::ftruncate(journalFd_, static_cast<off_t>(journalEnd_)) == 0) journalTail_ = false;
    return StoreError(std::string("cannot ") + what + " " + journalPath().string() + ": " + reason(err));
  };
  std::size_t written = pwriteAll(journalFd_, record, static_cast<off_t>(journalEnd_));
  bytesWritten_ += written;
  if (written != record.size()) throw failed("write");
  // A batch the disk may not hold is taken back, so that a flush reported as
  // failed never turns up after a restart.
  if (syncEveryFlush() && ::fdatasync(journalFd_) != 0) throw failed("sync");
  journalEnd_ += record.size();
}

void JournalStore::compact() {
  const std::uint64_t generation = generation_ + 1;
  fs::path snapTmp = snapshotPath();
  snapTmp += ".tmp";
  fs::path journalTmp = journalPath();
  journalTmp += ".tmp";

  std::uint64_t snapBytes = 0;
  {
    SyncedFile file(snapTmp);
    std::string buf;
    buf.reserve(kSnapshotPiece);
    const auto out = [&](std::string_view bytes) {
      if (buf.size() + bytes.size() > kSnapshotPiece) {
        file.append(buf);
        buf.clear();
      }
      if (bytes.size() >= kSnapshotPiece)
        file.append(bytes);
      else
        buf.append(bytes);
    };
    StoreCodec::frame(buf, StoreCodec::headerBody(StoreCodec::snapshotFile, generation));
    // Named, not bound: clang 14 refuses a structured binding in a lambda.
    for (const auto& entry : data_) {
      const std::string& key = entry.first;
      const Slot& slot = entry.second;
      const StoreMembers* members =
          slot.live ? &slot.live->members() : slot.value.isObject ? &slot.value.members : nullptr;
      const std::size_t size = members ? members->encodedSize() : 0;
      if (size > kSnapshotPiece) {
        // The registry alone is megabytes: its record goes out as it is
        // encoded, never whole in memory.
        StoreCodec::frameKeyInPieces(
            key, size, [&](const StoreCodec::Pieces& sink) { members->encodeInPieces(sink, kSnapshotPiece); }, out);
        continue;
      }
      StoreCodec::frameKeyInPlace(buf, key, [&](std::string& o) { encodeValue(slot, o); });
      if (buf.size() >= kSnapshotPiece) {
        file.append(buf);
        buf.clear();
      }
    }
    StoreCodec::frame(buf, StoreCodec::endBody(generation, data_.size()));
    file.append(buf);
    file.finish();
    snapBytes = file.size();
  }
  std::string journal;
  StoreCodec::frame(journal, StoreCodec::headerBody(StoreCodec::journalFile, generation));
  try {
    writeFileSynced(journalTmp, journal);
  } catch (...) {
    ::unlink(snapTmp.c_str());
    throw;
  }
  bytesWritten_ += snapBytes + journal.size();
  if (::rename(snapTmp.c_str(), snapshotPath().c_str()) != 0) {
    int err = errno;
    ::unlink(snapTmp.c_str());
    ::unlink(journalTmp.c_str());
    throw StoreError("cannot replace " + snapshotPath().string() + ": " + reason(err));
  }
  // The new snapshot is the content from here on; the old journal is of an
  // older generation and would be ignored if the next step never happened.
  generation_ = generation;
  snapshotBytes_ = snapBytes;
  closeJournal();
  needsCompaction_ = true;
  journalTail_ = false;
  if (::rename(journalTmp.c_str(), journalPath().c_str()) != 0) {
    logLine("cannot replace " + journalPath().string() + " (" + reason(errno) + "); the next flush rewrites the snapshot");
    ::unlink(journalTmp.c_str());
    syncDirectory(dir_);
    return;
  }
  syncDirectory(dir_);
  journalFd_ = ::open(journalPath().c_str(), O_WRONLY | O_CLOEXEC);
  if (journalFd_ < 0) {
    logLine("cannot open " + journalPath().string() + " (" + reason(errno) + "); the next flush rewrites the snapshot");
    return;
  }
  journalEnd_ = journal.size();
  needsCompaction_ = false;
}

}  // namespace vorn::platform
