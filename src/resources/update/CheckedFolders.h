#pragma once
// What the registry's clean-up found in each folder of the storage, kept
// for the next start: that folder, while it had this stamp, held every file
// of a set of names (their number and fingerprint). A folder's times move
// on with every name added, removed or renamed in it, so while its stamp
// stays the same it still holds them, and the next clean-up whose records
// name that same set need not read the folder again.
//
// A stamp stands for the folder only when the listing was taken a while
// after the folder last changed (settled): a file-system clock is coarse,
// and a change made just after the listing could otherwise leave the times
// as they were.
//
// File layout: "VZF1", the format (u32), the number of folders (u32), then
// per folder its path below the root (u32 length and bytes), device and
// inode (u64), modification and change times and the listing's time (i64
// nanoseconds since the epoch), the number of names (u64) and their
// fingerprint (two u64), and the CRC-32 of everything before it (u32). All
// little-endian. A file that is not exactly that is no file at all: every
// folder is read again.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::resources {

// What a folder was when it was looked at: absent, or this inode with these
// times.
struct FolderStamp {
  bool present = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch
  std::int64_t changed = 0;

  static FolderStamp of(const struct ::stat& st);
  // The folder as it is now; nothing when it cannot be looked at (or is no
  // folder), which never matches a stamp taken of a folder.
  static std::optional<FolderStamp> now(const std::filesystem::path& dir);
  bool operator==(const FolderStamp&) const = default;
};

class CheckedFolders {
 public:
  CheckedFolders() = delete;

  // Its file's name; it lies outside every folder it speaks of.
  static constexpr const char* FILE = "downloaded.folders";

  // How long after a folder's last change a listing must start for its
  // stamp to stand for it: above any clock tick and the 2 s of the coarsest
  // file systems' times.
  static constexpr std::int64_t SETTLE_NS = 3'000'000'000;

  // Of a set of names, independent of their order (the same in every
  // process: it is kept).
  struct Fingerprint {
    std::uint64_t a = 0, b = 0;
    void add(std::string_view name);
    bool operator==(const Fingerprint&) const = default;
  };

  struct Folder {
    std::string path;  // below the root; empty for the root itself
    FolderStamp stamp;
    std::int64_t listedAt = 0;  // when its listing started, nanoseconds since the epoch
    std::uint64_t names = 0;
    Fingerprint fingerprint;
    bool operator==(const Folder&) const = default;
  };

  // The wall clock, as file times count.
  static std::int64_t wallClockNow();
  // Whether a listing that started at listedAt of a folder with this stamp
  // stands for the folder as long as the stamp stays.
  static bool settled(const FolderStamp& stamp, std::int64_t listedAt, std::int64_t settleNs = SETTLE_NS);

  static std::string encode(const std::vector<Folder>& folders);
  // Nothing when the bytes are not such a file.
  static std::optional<std::vector<Folder>> decode(std::string_view bytes);

  // Empty when there is no such file or it is damaged.
  static std::vector<Folder> load(const std::filesystem::path& file);
  // Throws on a failed write; what was there stays then.
  static void save(const std::filesystem::path& file, const std::vector<Folder>& folders);
};

}  // namespace vorn::resources
