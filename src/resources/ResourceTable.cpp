#include "resources/ResourceTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "resources/PatternMatcher.h"
#include "resources/ResourceConfig.h"

namespace vorn::resources {

namespace {

constexpr std::size_t kMinBlock = 64 * 1024;

inline std::uint64_t hashKey(std::string_view key) { return std::hash<std::string_view>{}(key); }

enum ListBit : std::uint32_t {
  kServer = 1u << 0,
  kApp = 1u << 1,
  kStorage = 1u << 2,
  kPreload = 1u << 3,
  kDownload = 1u << 4,
};

}  // namespace

std::string_view ResourceTable::Arena::keep(std::string_view text, std::size_t hint) {
  if (text.empty()) return {};
  if (text.size() > left) {
    const std::size_t block = std::max({text.size(), hint, kMinBlock});
    blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
    cursor = blocks.back().get();
    left = block;
  }
  std::memcpy(cursor, text.data(), text.size());
  std::string_view kept(cursor, text.size());
  cursor += text.size();
  left -= text.size();
  return kept;
}

std::int64_t ResourceTable::slotOf(std::string_view key, std::uint64_t hash) const {
  if (slots_.empty()) return -1;
  const std::uint64_t tag = hash >> 32;
  for (std::uint64_t i = hash & slotMask_;; i = (i + 1) & slotMask_) {
    const std::uint64_t s = slots_[i];
    if (s == 0) return -static_cast<std::int64_t>(i) - 2;  // free slot i
    if ((s >> 32) == tag && entries_[(s & 0xFFFFFFFFu) - 1].key == key) return static_cast<std::int64_t>(i);
  }
}

const ResourceProperty* ResourceTable::find(std::string_view key) const {
  const auto slot = slotOf(key, hashKey(key));
  if (slot < 0) return nullptr;
  return &entries_[(slots_[static_cast<std::size_t>(slot)] & 0xFFFFFFFFu) - 1];
}

void ResourceTable::buildIndex(std::vector<bool> dropped) {
  if (entries_.size() >= 0xFFFFFFFFu) throw std::length_error("resource map has too many entries");
  // At most half full, so a miss ends after a probe or two.
  std::size_t capacity = 16;
  while (capacity < entries_.size() * 2) capacity <<= 1;
  slots_.assign(capacity, 0);
  slotMask_ = capacity - 1;

  // Entries to take out afterwards: repeats, folded into the first record,
  // and names whose last word was a drop.
  std::vector<bool> remove;
  const auto mark = [&](std::size_t i) {
    if (remove.empty()) remove.resize(entries_.size());
    remove[i] = true;
  };
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const bool isDrop = !dropped.empty() && dropped[i];
    const std::uint64_t h = hashKey(entries_[i].key);
    const auto slot = slotOf(entries_[i].key, h);
    if (slot < 0) {
      slots_[static_cast<std::size_t>(-slot - 2)] = (h >> 32 << 32) | (i + 1);
      if (isDrop) mark(i);
      continue;
    }
    // The later record wins; the name keeps the place it was first given.
    const std::size_t first = (slots_[static_cast<std::size_t>(slot)] & 0xFFFFFFFFu) - 1;
    entries_[first].md5Name = entries_[i].md5Name;
    entries_[first].size = entries_[i].size;
    mark(i);
    if (isDrop) {
      mark(first);
    } else if (!remove.empty()) {
      remove[first] = false;
    }
  }
  if (remove.empty()) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (!remove[i]) entries_[out++] = entries_[i];
  entries_.resize(out);
  buildIndex({});
}

void ResourceTable::classify(const ResourceConfig& config) {
  // Bit order follows ListBit.
  const std::array<std::span<const std::string>, 5> lists{
      std::span<const std::string>(config.serverDirs), std::span<const std::string>(config.appDirs),
      std::span<const std::string>(config.appStorageDirs), std::span<const std::string>(config.preloadDirs),
      std::span<const std::string>(config.downloadDirs)};
  const PatternMatcher matcher(lists);
  for (auto& e : entries_) {
    const std::uint32_t m = matcher.match(e.key);
    e.pathInServer = (m & kServer) != 0;
    e.pathInApp = !e.pathInServer && (m & kApp) != 0;
    e.pathInStorage = !e.pathInServer && !e.pathInApp && (m & kStorage) != 0;
    e.pathInPreload = (m & kPreload) != 0;
    e.pathInGui = (m & kDownload) != 0;
  }
}

ResourceTable::Builder::Builder(std::size_t textHint) : hint_(textHint) {}

void ResourceTable::Builder::add(std::string_view key, std::string_view md5Name, std::uint32_t size) {
  auto& arena = table_.arena_;
  const std::string_view k = arena.keep(key, hint_);
  if (!key.empty()) hint_ = 0;
  const std::string_view v = arena.keep(md5Name, hint_);
  if (!md5Name.empty()) hint_ = 0;
  table_.entries_.emplace_back(k, v, size);
  if (!dropped_.empty()) dropped_.push_back(false);
}

void ResourceTable::Builder::drop(std::string_view key) {
  if (dropped_.empty()) dropped_.resize(table_.entries_.size());
  const std::string_view k = table_.arena_.keep(key, hint_);
  if (!key.empty()) hint_ = 0;
  table_.entries_.emplace_back(k, std::string_view{}, 0);
  dropped_.push_back(true);
}

ResourceTable ResourceTable::Builder::build() && {
  table_.buildIndex(std::move(dropped_));
  return std::move(table_);
}

}  // namespace vorn::resources
