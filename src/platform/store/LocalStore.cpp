/*
 * Hands out the process's stores: one shared JournalStore for each folder and name, kept until
 * closeAll(). open() returns the store already open, or builds one from a reading begun by
 * prefetch() if the files haven't changed since, or else reads them itself. Opening takes no lock;
 * a store calls lockDirectory() before its first write. All of this shares one static state
 * without a mutex, and the thread prefetch() starts works on copies and answers through a future.
 */
#include "platform/store/LocalStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <system_error>
#include <map>
#include <optional>

#include "platform/fs/FileSystem.h"
#include "platform/store/JournalStore.h"

namespace vorn::platform {

namespace fs = std::filesystem;

namespace {

struct Stores {
  std::optional<fs::path> directory;
  bool syncEveryFlush = false;
  // By folder and name: a store is its files.
  std::map<std::string, std::shared_ptr<JournalStore>> open;
  // By the same id: files being read ahead of their open().
  std::map<std::string, std::future<JournalStore::Reading>> reading;
  // Folder -> the descriptor holding its lock (-1: used unlocked).
  std::map<std::string, int> locks;
};

Stores& stores() {
  static Stores s;
  return s;
}

bool nameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

constexpr const char* kLockFile = ".lock";

// Reads at most 31 bytes and trims the end, so "4711\n" gives "4711"; an empty file or any other
// non-digit gives "", and the message then names no pid.
std::string holderOf(int fd) {
  char buf[32] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  std::string pid(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  for (char c : pid)
    if (c < '0' || c > '9') return "";
  return pid;
}

}  // namespace

void LocalStore::lockDirectory() { lockDirectory(directory()); }

void LocalStore::lockDirectory(const fs::path& folder) {
  const fs::path dir = fs::absolute(folder).lexically_normal();
  auto& locks = stores().locks;
  // A folder recorded as -1 counts too, so a failed lock file is not tried again before
  // closeAll().
  if (locks.count(dir.string())) return;
  FileSystem::reservePath(dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path file = dir / kLockFile;
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    // Where the lock file can't be made, as on a read-only or full disk, the store goes on
    // unlocked; other errors throw.
    if (err == EROFS || err == EACCES || err == EPERM || err == ENOSPC || err == EDQUOT || err == ENOENT) {
      locks.emplace(dir.string(), -1);
      return;
    }
    throw StoreError("cannot lock the store folder " + dir.string() + ": " + std::strerror(err));
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    // Must come before the close, since the pid is read through this descriptor.
    const std::string pid = err == EWOULDBLOCK ? holderOf(fd) : "";
    ::close(fd);
    if (err == EWOULDBLOCK)
      throw StoreError("the store folder " + dir.string() + " is in use by another process" +
                       (pid.empty() ? std::string() : " (pid " + pid + ")") +
                       "; one process at a time may use a storage");
    throw StoreError("cannot lock the store folder " + dir.string() + ": " + std::strerror(err));
  }
  // Only for the message a second process shows; the lock is the flock.
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Cut first: "99\n" written over "12345\n" would leave "99\n45\n", which holderOf() rejects.
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  // The descriptor stays open because closing it would release the flock.
  locks.emplace(dir.string(), fd);
}

void LocalStore::setDirectory(fs::path dir) {
  stores().directory = fs::absolute(std::move(dir));
  // The store's files are no stored files, wherever the folder is.
  FileSystem::reservePath(*stores().directory);
}

fs::path LocalStore::directory() {
  const auto& d = stores().directory;
  return d ? *d : FileSystem::storageRoot() / ".store";
}

bool LocalStore::isValidName(const std::string& name) {
  // With '/' not allowed either, a name can't leave the folder or equal the lock file's.
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (char c : name)
    if (!nameChar(c)) return false;
  return true;
}

std::shared_ptr<LocalStore> LocalStore::open(const std::string& name) {
  if (!isValidName(name)) {
    std::string shown;
    for (unsigned char c : name) shown += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    throw StoreError("invalid store name \"" + shown +
                     "\": use letters, digits, '_', '-' and '.', not starting with '.'");
  }
  // Normalized as in prefetch(), so that "/a/./b" and "/a/b" give the same id.
  fs::path dir = directory().lexically_normal();
  FileSystem::reservePath(dir);
  std::string id = (dir / name).string();
  auto& open = stores().open;
  auto it = open.find(id);
  if (it != open.end()) return it->second;
  std::shared_ptr<JournalStore> store;
  auto& reading = stores().reading;
  if (auto r = reading.find(id); r != reading.end()) {
    // Taken out of the map before get(), which may throw, so no spent future stays behind.
    auto ahead = std::move(r->second);
    reading.erase(r);
    try {
      auto files = ahead.get();
      if (files.current(dir, name)) store = std::make_shared<JournalStore>(name, dir, std::move(files));
    } catch (const std::exception&) {
      // Read again below, where what goes wrong is reported.
    }
  }
  if (!store) store = std::make_shared<JournalStore>(name, dir);
  open.emplace(id, store);
  return store;
}

void LocalStore::prefetch(const std::string& name) {
  if (!isValidName(name)) return;
  const fs::path dir = directory().lexically_normal();
  std::string id = (dir / name).string();
  auto& s = stores();
  if (s.open.count(id) || s.reading.count(id)) return;
  try {
    // The async policy forces a thread; a deferred read would only start at get().
    s.reading.emplace(std::move(id), std::async(std::launch::async, [name, dir] { return JournalStore::read(name, dir); }));
  } catch (const std::system_error&) {
    // No thread to spare: open() reads the files itself.
  }
}

void LocalStore::closeAll() {
  // Reads under way end first (a future of std::async waits for its thread).
  stores().reading.clear();
  auto open = std::move(stores().open);
  stores().open.clear();
  // Stores close before the locks go, so no journal is still open here when another process gets
  // the folder. Changes not yet flushed are not written.
  for (auto& [id, store] : open) store->close();
  auto locks = std::move(stores().locks);
  stores().locks.clear();
  for (auto& [dir, fd] : locks)
    if (fd >= 0) ::close(fd);
}

// Governs only the fdatasync after a journal append; snapshots are synced regardless.
void LocalStore::setSyncEveryFlush(bool sync) { stores().syncEveryFlush = sync; }
bool LocalStore::syncEveryFlush() { return stores().syncEveryFlush; }

}  // namespace vorn::platform
