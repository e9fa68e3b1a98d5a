#include "platform/fs/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "platform/loop/Loop.h"
#include "platform/loop/Parallel.h"

namespace vorn::platform {

namespace fs = std::filesystem;

namespace {

fs::path xdgDir(const char* var, const char* fallbackBelowHome) {
  if (const char* v = std::getenv(var); v && *v && fs::path(v).is_absolute()) return fs::path(v) / "vornzone";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / fallbackBelowHome / "vornzone";
}

struct Dirs {
  fs::path storage;
  fs::path cache;
  fs::path app;
};

Dirs& dirs() {
  static Dirs d{xdgDir("XDG_DATA_HOME", ".local/share"), xdgDir("XDG_CACHE_HOME", ".cache"), fs::current_path()};
  return d;
}

std::string systemError(const std::string& what, const fs::path& p, int err) {
  return what + " " + p.string() + ": " + std::strerror(err);
}

// Writes all bytes to fd, retrying short writes.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::atomic<std::uint64_t> g_tempCounter{0};
std::atomic<std::uint64_t> g_storedNamesGeneration{1};

// Reserved paths, absolute and lexically normal. Written at start-up and read
// for every stored name; the worker pool may read too.
// What the reserved paths mean for the names below one root: the paths
// below it, relative to it, or all names when the root itself is reserved
// or lies below a reserved path. isStoredName() runs for every entry of a
// map and every record of the registry; comparing the name with these texts
// costs far less than building and normalising two paths per name.
struct RootView {
  bool known = false;     // false: worked out the long way (a relative root)
  bool all = false;
  std::vector<std::string> below;
};

// Reserved paths, absolute and lexically normal. Written at start-up and read
// for every stored name; the worker pool may read too.
struct Reserved {
  std::mutex mutex;
  std::set<std::string> paths;
  // For the storage root and the cache directory; stale once either root or
  // the paths change.
  RootView storage, cache;
  bool viewsCurrent = false;
};
Reserved& reserved() {
  static Reserved r;
  return r;
}

fs::path normalAbsolute(const fs::path& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  if (ec) a = p;
  a = a.lexically_normal();
  // "dir/" and "dir" are the same place.
  if (!a.has_filename() && a.has_parent_path() && a != a.root_path()) a = a.parent_path();
  return a;
}

// Whether a lies below b or is b, segment by segment: two absolute, lexically
// normal paths (a segment ends at a '/', only the root ends in one), or two
// relative names without empty segments.
bool within(std::string_view a, std::string_view b) {
  if (a.size() < b.size() || a.compare(0, b.size(), b) != 0) return false;
  return a.size() == b.size() || b.back() == '/' || a[b.size()] == '/';
}

// Whether a path that normalAbsolute() gave is, holds or lies below a
// reserved path. The caller holds the mutex.
bool reservedLocked(const Reserved& r, std::string_view a) {
  for (const auto& held : r.paths)
    if (within(a, held) || within(held, a)) return true;
  return false;
}

void forgetViews() {
  auto& r = reserved();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.viewsCurrent = false;
  ++g_storedNamesGeneration;
}

// root / name is related to a reserved path h only when h is related to the
// root itself: either h is the root or above it (every name is reserved),
// or h lies below it, and then the name and h's rest below the root decide.
RootView viewOf(const Reserved& r, const fs::path& root) {
  RootView v;
  if (!root.is_absolute()) return v;
  const std::string key = normalAbsolute(root).string();
  v.known = true;
  for (const auto& held : r.paths) {
    if (within(key, held)) {
      v.all = true;
    } else if (within(held, key)) {
      v.below.push_back(held.substr(key.size() + (key.back() == '/' ? 0 : 1)));
    }
  }
  return v;
}

// Whether root / name is reserved, for a safe relative name and a known
// view of the root, which needs no lock.
bool reservedInView(const RootView& view, std::string_view name) {
  if (view.all) return true;
  for (const auto& rest : view.below)
    if (within(name, rest) || within(rest, name)) return true;
  return false;
}

// The same for any view. The caller holds the mutex.
bool reservedBelow(const Reserved& r, const RootView& view, const fs::path& root, std::string_view name) {
  if (!view.known) return reservedLocked(r, normalAbsolute(root / fs::path(std::string(name))).string());
  return reservedInView(view, name);
}

std::string shownName(std::string_view name) {
  std::string shown;
  for (unsigned char c : name) shown += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
  return shown;
}

}  // namespace

fs::path FileSystem::storageRoot() { return dirs().storage; }
void FileSystem::setStorageRoot(fs::path root) {
  dirs().storage = fs::absolute(std::move(root));
  forgetViews();
}
fs::path FileSystem::cacheDirectory() { return dirs().cache; }
void FileSystem::setCacheDirectory(fs::path dir) {
  dirs().cache = fs::absolute(std::move(dir));
  forgetViews();
}
fs::path FileSystem::applicationDirectory() { return dirs().app; }
void FileSystem::setApplicationDirectory(fs::path dir) { dirs().app = fs::absolute(std::move(dir)); }

namespace {

// What a byte of a name is: 0 an ordinary one, 1 the separator, 2 one no
// name may hold (control characters, DEL, backslash).
constexpr auto kNameBytes = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 2;
  t[0x7f] = 2;
  t['\\'] = 2;
  t['/'] = 1;
  return t;
}();

// A segment [from, to) that is neither empty, ".", nor "..".
bool goodSegment(std::string_view name, std::size_t from, std::size_t to) {
  const std::size_t len = to - from;
  return len > 2 || (len == 1 && name[from] != '.') || (len == 2 && (name[from] != '.' || name[from + 1] != '.'));
}

}  // namespace

bool FileSystem::isSafeRelativeName(std::string_view name) noexcept {
  // One pass, one look-up a byte: it runs for every name of a map and
  // every record of the registry.
  if (name.empty() || name.front() == '/') return false;
  std::size_t segStart = 0;
  const std::size_t n = name.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t kind = kNameBytes[static_cast<unsigned char>(name[i])];
    if (kind == 0) continue;
    if (kind == 2 || !goodSegment(name, segStart, i)) return false;
    segStart = i + 1;
  }
  return goodSegment(name, segStart, n);
}

fs::path FileSystem::resolveBelow(const fs::path& root, std::string_view name) {
  if (!isSafeRelativeName(name)) {
    throw PathError("unsafe name \"" + shownName(name) +
                    "\": it must be a relative path without empty, '.' or '..' segments, "
                    "backslashes or control characters");
  }
  return root / fs::path(std::string(name));
}

void FileSystem::reservePath(const fs::path& p) {
  auto& r = reserved();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Reserving a path again changes nothing: answers kept stay good.
  if (!r.paths.insert(normalAbsolute(p).string()).second) return;
  r.viewsCurrent = false;
  ++g_storedNamesGeneration;
}

std::uint64_t FileSystem::storedNamesGeneration() noexcept { return g_storedNamesGeneration.load(); }

bool FileSystem::isReserved(const fs::path& p) {
  const std::string a = normalAbsolute(p).string();
  auto& r = reserved();
  std::lock_guard<std::mutex> lock(r.mutex);
  return reservedLocked(r, a);
}

bool FileSystem::isStoredName(std::string_view name) noexcept {
  if (!isSafeRelativeName(name)) return false;
  try {
    auto& r = reserved();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.paths.empty()) return true;
    if (!r.viewsCurrent) {
      r.storage = viewOf(r, dirs().storage);
      r.cache = viewOf(r, dirs().cache);
      r.viewsCurrent = true;
    }
    // The roots by reference: a path's copy is a copy of each of its parts.
    return !reservedBelow(r, r.storage, dirs().storage, name) && !reservedBelow(r, r.cache, dirs().cache, name);
  } catch (...) {
    return false;
  }
}

struct FileSystem::StoredNameCheck::Views {
  bool none = false;  // nothing reserved
  RootView storage, cache;  // both known
};

FileSystem::StoredNameCheck::StoredNameCheck() {
  auto views = std::make_shared<Views>();
  auto& r = reserved();
  std::lock_guard<std::mutex> lock(r.mutex);
  generation_ = g_storedNamesGeneration.load();
  if (r.paths.empty()) {
    views->none = true;
  } else {
    if (!r.viewsCurrent) {
      r.storage = viewOf(r, dirs().storage);
      r.cache = viewOf(r, dirs().cache);
      r.viewsCurrent = true;
    }
    // A root worked out the long way needs the reserved set itself.
    if (!r.storage.known || !r.cache.known) return;
    views->storage = r.storage;
    views->cache = r.cache;
  }
  views_ = std::move(views);
}

bool FileSystem::StoredNameCheck::operator()(std::string_view name) const noexcept {
  if (!views_) return isStoredName(name);
  if (!isSafeRelativeName(name)) return false;
  if (views_->none) return true;
  return !reservedInView(views_->storage, name) && !reservedInView(views_->cache, name);
}

fs::path FileSystem::resolveStoredName(const fs::path& root, std::string_view name) {
  fs::path p = resolveBelow(root, name);
  if (!isStoredName(name) || isReserved(p))
    throw PathError("stored name \"" + shownName(name) + "\" names a place the launcher keeps for itself");
  return p;
}

std::optional<fs::path> FileSystem::tryResolveStoredName(const fs::path& root, std::string_view name) noexcept {
  try {
    if (!isStoredName(name)) return std::nullopt;
    fs::path p = root / fs::path(std::string(name));
    if (isReserved(p)) return std::nullopt;
    return p;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<fs::path> FileSystem::tryResolveBelow(const fs::path& root, std::string_view name) noexcept {
  if (!isSafeRelativeName(name)) return std::nullopt;
  try {
    return root / fs::path(std::string(name));
  } catch (...) {
    return std::nullopt;
  }
}

bool FileSystem::exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

std::optional<std::uintmax_t> FileSystem::fileSize(const fs::path& p) {
  std::error_code ec;
  auto s = fs::file_size(p, ec);
  if (ec) return std::nullopt;
  return s;
}

namespace {

// Opens fn(); when that fails because the folder is missing, creates the
// folders on the way and tries once more. Looking first would cost every
// write a lookup for the common case of a folder that is there.
template <class Open>
int openCreatingFolders(const fs::path& p, Open open) {
  int fd = open();
  if (fd >= 0 || errno != ENOENT || !p.has_parent_path()) return fd;
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  if (ec) throw FileError("cannot create the folder " + p.parent_path().string() + ": " + ec.message());
  return open();
}

fs::path temporaryBeside(const fs::path& p) {
  // Unique per process and write, so concurrent writers never share one.
  fs::path tmp = p;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
  return tmp;
}

// The content in an unnamed file of the target's folder, then the name: the
// name never stands for a part of the content, and a process that dies on
// the way leaves nothing behind. False when the system offers no unnamed
// files here (the caller writes a named temporary file instead).
bool writeUnnamedThenLink(const fs::path& p, std::string_view bytes) {
  fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  int fd = openCreatingFolders(p, [&] { return ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644); });
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT) return false;
    throw FileError(systemError("cannot create a file in", dir, errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (!writeAll(fd, bytes.data(), bytes.size())) throw FileError(systemError("cannot write", p, errno));
  // Linking by the descriptor itself needs a privilege; its /proc name does
  // not.
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, p.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) {
    // Replacing a file: named beside it first, then renamed over it, which
    // swaps the old content for the new in one step.
    fs::path tmp = temporaryBeside(p);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) != 0)
      throw FileError(systemError("cannot create", tmp, errno));
    if (::rename(tmp.c_str(), p.c_str()) != 0) {
      int err = errno;
      ::unlink(tmp.c_str());
      throw FileError(systemError("cannot replace", p, err));
    }
    return true;
  }
  // No /proc to link through: the named way.
  if (errno == ENOENT && !FileSystem::exists("/proc/self/fd")) return false;
  throw FileError(systemError("cannot create", p, errno));
}

}  // namespace

void FileSystem::writeFileAtomic(const fs::path& p, std::string_view bytes) {
  if (writeUnnamedThenLink(p, bytes)) return;
  fs::path tmp = temporaryBeside(p);
  int fd = openCreatingFolders(p, [&] { return ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); });
  if (fd < 0) throw FileError(systemError("cannot create", tmp, errno));
  if (!writeAll(fd, bytes.data(), bytes.size())) {
    int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    throw FileError(systemError("cannot write", tmp, err));
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw FileError(systemError("cannot write", tmp, err));
  }
  if (::rename(tmp.c_str(), p.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    throw FileError(systemError("cannot replace", p, err));
  }
}

std::string FileSystem::readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw FileError(systemError("cannot open", p, errno));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw FileError(systemError("cannot read", p, errno));
  return ss.str();
}

FileSystem::Stamp FileSystem::stampOf(const struct ::stat& st) noexcept {
  const auto ns = [](const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
  };
  FileSystem::Stamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.modified = ns(st.st_mtim);
  s.changed = ns(st.st_ctim);
  return s;
}

std::optional<FileSystem::Stamp> FileSystem::stampOf(const fs::path& p) noexcept {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return stampOf(st);
}

std::size_t FileSystem::readAtOnce(int fd, char* into, std::size_t length, std::size_t maxParts, int& error) noexcept {
  const std::size_t parts = partsFor(length, 256 * 1024, maxParts);
  std::vector<std::size_t> got(parts, 0);
  std::vector<int> errors(parts, 0);
  try {
    runInParallel(parts, [&](std::size_t i) {
      const std::size_t from = length * i / parts, to = length * (i + 1) / parts;
      for (std::size_t at = from; at < to;) {
        const ssize_t n = ::pread(fd, into + at, to - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          errors[i] = errno;
          return;
        }
        if (n == 0) return;  // the file is shorter
        at += static_cast<std::size_t>(n);
        got[i] = at - from;
      }
    });
  } catch (...) {
    error = ENOMEM;
    return 0;
  }
  error = 0;
  for (int e : errors)
    if (e && !error) error = e;
  std::size_t total = 0;
  for (std::size_t i = 0; i < parts; ++i) {
    total += got[i];
    if (got[i] < length * (i + 1) / parts - length * i / parts) break;
  }
  return total;
}

FileSystem::Bytes FileSystem::readFileStamped(const fs::path& p, std::size_t spare, Stamp& stamp, std::size_t maxParts) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(systemError("cannot open", p, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw FileError(systemError("cannot read", p, errno));
  if (!S_ISREG(st.st_mode)) throw FileError(systemError("cannot read", p, S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  // The stamp from before the read: a write during it moves the times on,
  // so a later look never takes a torn copy for the file.
  stamp = stampOf(st);
  Bytes bytes;
  bytes.size = static_cast<std::size_t>(st.st_size);
  bytes.spare = spare;
  // Not zeroed first: each part's thread touches its own pages.
  bytes.data = std::make_unique_for_overwrite<char[]>(bytes.size + spare);
  std::memset(bytes.data.get() + bytes.size, 0, spare);
  int error = 0;
  const std::size_t got = readAtOnce(fd, bytes.data.get(), bytes.size, maxParts, error);
  if (error) throw FileError(systemError("cannot read", p, error));
  if (got < bytes.size) throw FileError("cannot read " + p.string() + ": it shrank while it was read");
  char more;
  ssize_t n;
  while ((n = ::pread(fd, &more, 1, static_cast<off_t>(bytes.size))) < 0 && errno == EINTR) {
  }
  if (n < 0) throw FileError(systemError("cannot read", p, errno));
  if (n > 0) throw FileError("cannot read " + p.string() + ": it grew while it was read");
  return bytes;
}

bool FileSystem::remove(const fs::path& p) {
  std::error_code ec;
  auto n = fs::remove_all(p, ec);
  if (ec) throw FileError("cannot delete " + p.string() + ": " + ec.message());
  return n > 0;
}

void FileSystem::removeInBackground(const fs::path& p, std::function<void(const std::string& error)> done) {
  auto error = std::make_shared<std::string>();
  Loop::current().runInBackground(
      [p, error] {
        std::error_code ec;
        fs::remove_all(p, ec);
        if (ec) *error = "cannot delete " + p.string() + ": " + ec.message();
      },
      [done = std::move(done), error](std::exception_ptr e) {
        if (e) *error = Loop::describe(e);
        if (done) done(*error);
      });
}

}  // namespace vorn::platform
