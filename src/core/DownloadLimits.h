#pragma once
// How much a server may make the launcher take in before it stops believing
// it. Sizes in archive headers and gzip trailers come from the server and can
// claim anything; the resource map says what a file is, so the bounds follow
// the map where it gives a size and fall back to a fixed cap where it does
// not. The launcher's settings carry one of these (LauncherContext::downloads);
// a loader built without settings takes these defaults.

#include <cstdint>

namespace vorn::core {

struct DownloadLimits {
  // An archive entry may be larger than the map's size (a stale size is not a
  // damaged file) by the size itself or by entrySlack, whichever is more.
  std::uint64_t entrySlack = std::uint64_t(1) << 20;  // 1 MiB
  // The bound on an entry, or an unpacked gzip member, whose size the map does
  // not give (a name without a size, a level list).
  std::uint64_t entryCap = std::uint64_t(64) << 20;  // 64 MiB

  // A download slower than this, over a whole window, is ended like one that
  // went silent: a byte every 50 s never trips the inactivity time-out.
  std::uint32_t minBytesPerSecond = 512;
  std::uint32_t rateWindowMs = 60000;

  // The most an entry of this map size may take; mapSize 0: not given.
  std::uint64_t entryLimit(std::uint64_t mapSize) const {
    if (mapSize == 0) return entryCap;
    return mapSize + (mapSize > entrySlack ? mapSize : entrySlack);
  }
};

}  // namespace vorn::core
