/*
 * Turns a decoded resource map into a binary image and back, and computes the sample that ties an
 * image to its map file. encode writes the map's stamp and sample ahead of the report and the
 * table, and closes with a CRC. decode reads the same fields in the same order and gives nothing
 * unless the CRC, magic, format, stamp and sample all agree with what the caller passes for the
 * map as it is now.
 */
#include "resources/MapImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/values/Crc32.h"
#include "platform/values/LittleEndian.h"

namespace vorn::resources {

namespace {

constexpr std::uint32_t kMagic = 0x314D5A56;  // "VZM1"
// Moves on whenever the layout or the decoding rules change: an image of
// another format is never taken.
constexpr std::uint32_t kFormat = 1;

using platform::putU32;
using platform::putU64;
using platform::putText;
using Reader = platform::ByteReader;

}  // namespace

constexpr std::size_t kSample = 64 * 1024;

// Must give the same value as sampleOfFile for the same content: the first part's CRC is carried
// into the second call, while sampleOfFile joins both parts in one buffer. For a map of 200 KB
// that is bytes 0 to 64 KB and 136 to 200 KB.
std::uint32_t MapImage::sampleOf(std::string_view mapBytes) {
  if (mapBytes.size() <= 2 * kSample) return platform::crc32Of(mapBytes);
  return platform::crc32Of(mapBytes.substr(mapBytes.size() - kSample), platform::crc32Of(mapBytes.substr(0, kSample)));
}

std::optional<std::uint32_t> MapImage::sampleOfFile(const std::filesystem::path& map) {
  const int fd = ::open(map.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(st.st_size);
  std::string bytes(std::min(size, 2 * kSample), '\0');
  // pread may deliver less than asked, so the loop goes on from where it stopped. A result of 0
  // means the file has become shorter since fstat, which counts as a failure.
  const auto readAt = [&](char* into, std::size_t n, off_t at) {
    while (n > 0) {
      const ssize_t got = ::pread(fd, into, n, at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      into += got;
      n -= static_cast<std::size_t>(got);
      at += got;
    }
    return true;
  };
  if (size <= 2 * kSample) {
    if (!readAt(bytes.data(), size, 0)) return std::nullopt;
    return platform::crc32Of(bytes);
  }
  if (!readAt(bytes.data(), kSample, 0) || !readAt(bytes.data() + kSample, kSample, static_cast<off_t>(size - kSample)))
    return std::nullopt;
  return platform::crc32Of(bytes);
}

// The order of the writes is the format: a change here needs the same change in decode and a new
// kFormat.
std::string MapImage::encode(const ResourceTable& table, const ResourceMapReport& report,
                             const platform::FileSystem::Stamp& mapStamp, std::uint32_t mapSample) {
  std::string out;
  putU32(out, kMagic);
  putU32(out, kFormat);
  putU64(out, mapStamp.device);
  putU64(out, mapStamp.inode);
  putU64(out, mapStamp.size);
  putU64(out, static_cast<std::uint64_t>(mapStamp.modified));
  putU64(out, static_cast<std::uint64_t>(mapStamp.changed));
  putU32(out, mapSample);
  putU64(out, report.skippedEntries);
  putU64(out, report.sizeReplaced);
  putU64(out, report.digestsDropped);
  putU32(out, static_cast<std::uint32_t>(report.samples.size()));
  for (const auto& s : report.samples) {
    putText(out, s.key);
    putText(out, s.reason);
  }
  table.encode(out);
  // Has to come last, since the CRC covers all that is in out by then.
  platform::appendCrc32(out);
  return out;
}

std::optional<MapImage::Decoded> MapImage::decode(std::string_view bytes, std::shared_ptr<const void> owner,
                                                  const platform::FileSystem::Stamp& mapStamp, std::uint32_t mapSample,
                                                  std::size_t parts) {
  const auto body = platform::withoutCrc32(bytes);
  if (!body) return std::nullopt;
  Reader r{*body};
  std::uint32_t magic = 0, format = 0, samples = 0, sample = 0;
  platform::FileSystem::Stamp stamp;
  std::uint64_t modified = 0, changed = 0;
  Decoded d;
  if (!r.u32(magic) || magic != kMagic || !r.u32(format) || format != kFormat || !r.u64(stamp.device) ||
      !r.u64(stamp.inode) || !r.u64(stamp.size) || !r.u64(modified) || !r.u64(changed) || !r.u32(sample))
    return std::nullopt;
  stamp.modified = static_cast<std::int64_t>(modified);
  stamp.changed = static_cast<std::int64_t>(changed);
  if (stamp != mapStamp || sample != mapSample) return std::nullopt;
  std::uint64_t skipped = 0, sizes = 0, digests = 0;
  // The count is bounded before the loop, so that a wrong number cannot make it collect more
  // samples than a report may hold.
  if (!r.u64(skipped) || !r.u64(sizes) || !r.u64(digests) || !r.u32(samples) ||
      samples > ResourceMapReport::kMaxSamples)
    return std::nullopt;
  d.report.skippedEntries = static_cast<std::size_t>(skipped);
  d.report.sizeReplaced = static_cast<std::size_t>(sizes);
  d.report.digestsDropped = static_cast<std::size_t>(digests);
  for (std::uint32_t i = 0; i < samples; ++i) {
    ResourceMapProblem p;
    if (!r.text(p.key) || !r.text(p.reason)) return std::nullopt;
    d.report.samples.push_back(std::move(p));
  }
  // The reader has consumed everything up to here, so what is left of the body is the table.
  auto table = ResourceTable::decode(r.bytes, std::move(owner), parts);
  if (!table) return std::nullopt;
  d.table = std::move(*table);
  return d;
}

}  // namespace vorn::resources
