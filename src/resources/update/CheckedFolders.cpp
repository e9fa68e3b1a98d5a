#include "resources/update/CheckedFolders.h"

#include <errno.h>
#include <time.h>


#include "platform/fs/FileSystem.h"
#include "platform/values/Crc32.h"
#include "platform/values/LittleEndian.h"
#include "platform/values/TextHash.h"

namespace vorn::resources {

namespace {

constexpr std::uint32_t kMagic = 0x31465A56;  // "VZF1"
constexpr std::uint32_t kFormat = 1;
// Per folder besides its path: device, inode, three times, the count and
// the fingerprint.
constexpr std::size_t kFolderFixed = 4 + 8 * 8;

// Fixed, not the process's seed: the fingerprints are kept. Should the hash
// ever change, kept fingerprints stop matching and the folders are read
// again, which is all a mismatch costs.
constexpr std::uint64_t kSeedA = 0x6a09e667f3bcc908ull, kSeedB = 0xbb67ae8584caa73bull;

std::int64_t nanosOf(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

FolderStamp FolderStamp::of(const struct ::stat& st) {
  FolderStamp s;
  s.present = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.modified = nanosOf(st.st_mtim);
  s.changed = nanosOf(st.st_ctim);
  return s;
}

std::optional<FolderStamp> FolderStamp::now(const std::filesystem::path& dir) {
  struct ::stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? std::optional(of(st)) : std::nullopt;
  if (errno == ENOENT || errno == ENOTDIR) return FolderStamp{};
  return std::nullopt;
}

void CheckedFolders::Fingerprint::add(std::string_view name) {
  // Sums: the order of the names does not matter, and no two names of one
  // folder are alike.
  a += platform::textHash(name, kSeedA);
  b += platform::textHash(name, kSeedB);
}

std::int64_t CheckedFolders::wallClockNow() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return nanosOf(t);
}

bool CheckedFolders::settled(const FolderStamp& stamp, std::int64_t listedAt, std::int64_t settleNs) {
  // A change after the listing started is stamped with a time at most a
  // coarse tick before it, so a stamp older than that by the margin is one
  // no later change can leave as it is.
  return stamp.present && stamp.modified <= listedAt - settleNs && stamp.changed <= listedAt - settleNs;
}

std::string CheckedFolders::encode(const std::vector<Folder>& folders) {
  std::string out;
  std::size_t size = 16;
  for (const auto& f : folders) size += kFolderFixed + f.path.size();
  out.reserve(size);
  platform::putU32(out, kMagic);
  platform::putU32(out, kFormat);
  platform::putU32(out, static_cast<std::uint32_t>(folders.size()));
  for (const auto& f : folders) {
    platform::putText(out, f.path);
    platform::putU64(out, f.stamp.device);
    platform::putU64(out, f.stamp.inode);
    platform::putU64(out, static_cast<std::uint64_t>(f.stamp.modified));
    platform::putU64(out, static_cast<std::uint64_t>(f.stamp.changed));
    platform::putU64(out, static_cast<std::uint64_t>(f.listedAt));
    platform::putU64(out, f.names);
    platform::putU64(out, f.fingerprint.a);
    platform::putU64(out, f.fingerprint.b);
  }
  platform::appendCrc32(out);
  return out;
}

std::optional<std::vector<CheckedFolders::Folder>> CheckedFolders::decode(std::string_view bytes) {
  const auto body = platform::withoutCrc32(bytes);
  if (!body) return std::nullopt;
  platform::ByteReader r{*body};
  std::uint32_t magic = 0, format = 0, count = 0;
  if (!r.u32(magic) || magic != kMagic || !r.u32(format) || format != kFormat || !r.u32(count)) return std::nullopt;
  // Each folder takes its fixed part at least: a count beyond what the
  // bytes can hold is refused before anything is reserved for it.
  if (count > r.bytes.size() / kFolderFixed) return std::nullopt;
  std::vector<Folder> folders(count);
  for (auto& f : folders) {
    std::string_view path;
    if (!r.text(path) || !r.u64(f.stamp.device) || !r.u64(f.stamp.inode) || !r.i64(f.stamp.modified) ||
        !r.i64(f.stamp.changed) || !r.i64(f.listedAt) || !r.u64(f.names) || !r.u64(f.fingerprint.a) ||
        !r.u64(f.fingerprint.b))
      return std::nullopt;
    f.path.assign(path);
    f.stamp.present = true;
  }
  if (!r.bytes.empty()) return std::nullopt;
  return folders;
}

std::vector<CheckedFolders::Folder> CheckedFolders::load(const std::filesystem::path& file) {
  std::string bytes;
  try {
    bytes = platform::FileSystem::readFile(file);
  } catch (const std::exception&) {
    return {};
  }
  auto folders = decode(bytes);
  return folders ? std::move(*folders) : std::vector<Folder>{};
}

void CheckedFolders::save(const std::filesystem::path& file, const std::vector<Folder>& folders) {
  platform::FileSystem::writeFileAtomic(file, encode(folders));
}

}  // namespace vorn::resources
