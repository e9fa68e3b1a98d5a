#pragma once
// Files: the application-private storage root and the cache directory (on
// the desktop under $XDG_DATA_HOME/vornzone and $XDG_CACHE_HOME/vornzone,
// both settable), existence tests, whole-file writes that never leave a
// half-written file under the final name, and deletion at once or in the
// background (on the worker pool, reported on the loop).
//
// Every path built from outside input (stored names, tar entry names,
// resource names) goes through resolveBelow(), which refuses names that would
// escape their root. Stored names (the names a resource map or the
// downloaded registry gives files) go through resolveStoredName(), which also
// refuses the places the launcher keeps for itself below the root: the
// local store's folder, the resource map's own copy, the log files. Whoever
// writes such a file for itself reserves its path once, before any stored
// name could reach it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct stat;

namespace vorn::platform {

class PathError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileSystem {
 public:
  static std::filesystem::path storageRoot();
  static void setStorageRoot(std::filesystem::path root);
  static std::filesystem::path cacheDirectory();
  static void setCacheDirectory(std::filesystem::path dir);
  // The packaged application directory ("app:/").
  static std::filesystem::path applicationDirectory();
  static void setApplicationDirectory(std::filesystem::path dir);

  // root / name for a relative name made of '/'-separated segments. Throws
  // PathError for an empty name, an absolute name, a '..' or empty segment,
  // a backslash, a NUL or another control character.
  static std::filesystem::path resolveBelow(const std::filesystem::path& root, std::string_view name);
  static std::optional<std::filesystem::path> tryResolveBelow(const std::filesystem::path& root,
                                                              std::string_view name) noexcept;
  static bool isSafeRelativeName(std::string_view name) noexcept;

  // A path the launcher keeps for itself (a file, or a folder with all below
  // it). Relative paths are taken from the current folder.
  static void reservePath(const std::filesystem::path& p);
  // Whether p is a reserved path, lies below one, or holds one below it (so
  // that deleting p would take it too).
  static bool isReserved(const std::filesystem::path& p);
  // Whether a name from outside may be a stored name: a safe relative name
  // that names no reserved path below the storage root or the cache
  // directory (the two roots stored files go below).
  static bool isStoredName(std::string_view name) noexcept;
  // Moves on whenever a root or the reserved paths change: an answer of
  // isStoredName() kept with the count it was given at holds while the
  // count does.
  static std::uint64_t storedNamesGeneration() noexcept;
  // isStoredName() for many names, from any thread: what the answers depend
  // on is copied once, under the lock the single question takes every time.
  // The answers are those of generation(), the count when it was copied.
  class StoredNameCheck {
   public:
    StoredNameCheck();
    bool operator()(std::string_view name) const noexcept;
    std::uint64_t generation() const { return generation_; }

   private:
    struct Views;
    std::shared_ptr<const Views> views_;  // none: every name is asked singly
    std::uint64_t generation_ = 0;
  };
  // resolveBelow() for a stored name, also refused (PathError) when it is
  // not isStoredName() or names a reserved path below this root.
  static std::filesystem::path resolveStoredName(const std::filesystem::path& root, std::string_view name);
  static std::optional<std::filesystem::path> tryResolveStoredName(const std::filesystem::path& root,
                                                                   std::string_view name) noexcept;

  static bool exists(const std::filesystem::path& p);
  static std::optional<std::uintmax_t> fileSize(const std::filesystem::path& p);

  // Writes the whole file: a temporary file beside it, then a rename, so a
  // crash leaves the old content or the new one. Creates the directories on
  // the way. Throws FileError with the path and the system's reason.
  static void writeFileAtomic(const std::filesystem::path& p, std::string_view bytes);
  static std::string readFile(const std::filesystem::path& p);  // throws FileError

  // What a file was when it was looked at. A later look with the same stamp
  // sees the same bytes: a write moves the modification time on, a rename
  // over it gives another inode, and the change time moves with either.
  struct Stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::int64_t changed = 0;
    bool operator==(const Stamp&) const = default;
  };
  // Nothing when the file cannot be looked at or is no regular file.
  static std::optional<Stamp> stampOf(const std::filesystem::path& p) noexcept;
  static Stamp stampOf(const struct ::stat& st) noexcept;
  // A file's bytes with `spare` zero bytes behind them (for a reader that
  // reads ahead of the text).
  struct Bytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::size_t spare = 0;
    std::string_view view() const { return {data.get(), size}; }
  };
  // readFile() with the stamp of the file as it was read, in up to maxParts
  // pieces read at once (one per 256 KB). The size is the one the stamp gives; a file that grows or
  // shrinks during the read throws FileError. One rewritten in place with
  // the same size may give a mix, which its newer stamp tells.
  static Bytes readFileStamped(const std::filesystem::path& p, std::size_t spare, Stamp& stamp, std::size_t maxParts = 1);
  // The first `length` bytes of an open file into `into`, in up to maxParts
  // pieces read at once (one per 256 KB). Gives how many came in before the
  // first piece that ended early (the file is shorter), with errno in
  // `error` when a read failed and 0 otherwise.
  static std::size_t readAtOnce(int fd, char* into, std::size_t length, std::size_t maxParts, int& error) noexcept;

  // Deletes a file or a whole tree; false when there was nothing to delete.
  static bool remove(const std::filesystem::path& p);
  // The same on the worker pool; done runs on the loop with an empty text on
  // success or the I/O error's text.
  static void removeInBackground(const std::filesystem::path& p, std::function<void(const std::string& error)> done);
};

}  // namespace vorn::platform
