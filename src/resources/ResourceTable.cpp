/*
 * Keeps the entries of a resource map in one vector, their text in arena blocks, and an index from
 * key hash to entry position. A Builder appends records and their hashes in step; build() then
 * folds repeats and drops while it fills the index. decode() fills the same structures from
 * encoded bytes, but leaves the text in the owner's memory. Lookups hash with the seed the table
 * was built with. The parallel passes split the entries into index ranges that do not overlap, so
 * no two parts write the same entry.
 */
#include "resources/ResourceTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/fs/FileSystem.h"
#include "platform/loop/Parallel.h"
#include "platform/values/LittleEndian.h"
#include "platform/values/TextHash.h"
#include "resources/PatternMatcher.h"
#include "resources/ResourceConfig.h"

namespace vorn::resources {

namespace {

// The least size of an arena block, so that short texts added without a hint share a block instead
// of allocating one each.
constexpr std::size_t kMinBlock = 64 * 1024;

inline std::uint64_t hashKey(std::string_view key, std::uint64_t seed) { return platform::textHash(key, seed); }

// A bit's position is the index of its list in the array classify() gives the matcher, so the two
// must change together.
enum ListBit : std::uint32_t {
  kServer = 1u << 0,
  kApp = 1u << 1,
  kStorage = 1u << 2,
  kPreload = 1u << 3,
  kDownload = 1u << 4,
};

}  // namespace

// Copies the text into the current block, or opens a new one as large as the largest of text, hint
// and kMinBlock and gives up what was left of the old. Blocks are not resized, so views handed out
// earlier stay valid.
std::string_view ResourceTable::Arena::keep(std::string_view text, std::size_t hint) {
  if (text.empty()) return {};
  if (text.size() > left) {
    const std::size_t block = std::max({text.size(), hint, kMinBlock});
    blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
    cursor = blocks.back().get();
    left = block;
    bytes += block;
  }
  std::memcpy(cursor, text.data(), text.size());
  std::string_view kept(cursor, text.size());
  cursor += text.size();
  left -= text.size();
  return kept;
}

// Probes linearly from the hash's low bits. A miss at free slot i returns -i - 2, so slot 0 gives
// -2 and -1 is left for a table without an index. The loop relies on buildIndex() leaving at least
// a third of the slots free; in a full index a miss would not end.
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
  const auto slot = slotOf(key, hashKey(key, seed_));
  if (slot < 0) return nullptr;
  return &entries_[(slots_[static_cast<std::size_t>(slot)] & 0xFFFFFFFFu) - 1];
}

// Indexes the entries in order and marks those to remove. If there are any, it compacts entries
// and hashes together and runs once more, because the slots hold positions that have shifted. The
// second run sees distinct keys and no drops, so it marks nothing and ends there.
void ResourceTable::buildIndex(std::vector<std::uint64_t> hashes, std::vector<bool> dropped) {
  if (entries_.size() >= 0xFFFFFFFFu) throw std::length_error("resource map has too many entries");
  // At most two thirds full: each slot carries its key's hash above the
  // index, so a probe past another key rarely touches that entry, and a miss
  // still ends within the slot's cache line as a rule; half full would cost
  // up to twice the memory (a quarter megabyte more at 20,000 entries).
  std::size_t capacity = 16;
  while (capacity * 2 < entries_.size() * 3) capacity <<= 1;
  // The capacity is a power of two, so a mask can wrap the probe: 10 entries fit in 16 slots (32
  // >= 30), 11 take 32 (32 < 33).
  slots_.assign(capacity, 0);
  slotMask_ = capacity - 1;

  // Entries to take out afterwards: repeats, folded into the first record,
  // and names whose last word was a drop.
  std::vector<bool> remove;
  // Sized at the first mark, so a map without repeats or drops allocates nothing here and skips
  // the compaction.
  const auto mark = [&](std::size_t i) {
    if (remove.empty()) remove.resize(entries_.size());
    remove[i] = true;
  };
  // The slots are far bigger than the caches and every key lands in a
  // random one; asking for the slot a few keys ahead hides that wait.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i + kAhead < entries_.size()) __builtin_prefetch(&slots_[hashes[i + kAhead] & slotMask_]);
    const bool isDrop = !dropped.empty() && dropped[i];
    const std::uint64_t h = hashes[i];
    const auto slot = slotOf(entries_[i].key, h);
    if (slot < 0) {
      // Undoes the encoding of slotOf(): -7 means free slot 5. The shifts clear the hash's lower
      // half for i + 1, which is not 0, so a used slot cannot look free.
      slots_[static_cast<std::size_t>(-slot - 2)] = (h >> 32 << 32) | (i + 1);
      // A dropped name still takes a slot, so that a later record of it finds this place and can
      // bring it back.
      if (isDrop) mark(i);
      continue;
    }
    // The later record wins; the name keeps the place it was first given.
    const std::size_t first = (slots_[static_cast<std::size_t>(slot)] & 0xFFFFFFFFu) - 1;
    entries_[first].md5Name = entries_[i].md5Name;
    entries_[first].size = entries_[i].size;
    // Only the slot number moves; a replaced digest stays in digests_, since the other entries
    // refer to theirs by position.
    entries_[first].digestSlot = entries_[i].digestSlot;
    // decode() checks the names before this fold, so the answer has to move with the name it was
    // given for.
    entries_[first].storedNameChecked = entries_[i].storedNameChecked;
    mark(i);
    // For add, drop, add of one name as records 0, 1, 2: record 1 marks itself and 0, then record
    // 2 marks itself and clears 0. Record 0 remains, with the values of record 2.
    if (isDrop) {
      mark(first);
    } else {
      remove[first] = false;
    }
  }
  if (remove.empty()) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (remove[i]) continue;
    // out does not run ahead of i, so no entry is overwritten before it has been read.
    entries_[out] = entries_[i];
    hashes[out++] = hashes[i];
  }
  entries_.resize(out);
  hashes.resize(out);
  buildIndex(std::move(hashes), {});
}

// Vectors count by capacity and arena blocks by their full size. For a decoded table the arena's
// share is the text length within the owner's memory.
std::size_t ResourceTable::bytesHeld() const {
  std::size_t n = entries_.capacity() * sizeof(ResourceProperty) + slots_.capacity() * sizeof(std::uint64_t) +
                  digests_.capacity() * sizeof(MapChecksums::Digest);
  return n + arena_.bytes;
}

void ResourceTable::classify(const ResourceConfig& config, std::size_t parts) {
  // Bit order follows ListBit.
  const std::array<std::span<const std::string>, 5> lists{
      std::span<const std::string>(config.serverDirs), std::span<const std::string>(config.appDirs),
      std::span<const std::string>(config.appStorageDirs), std::span<const std::string>(config.preloadDirs),
      std::span<const std::string>(config.downloadDirs)};
  const PatternMatcher matcher(lists);
  // The order matters, as each placement flag reads the ones set before it: a mask with both
  // kServer and kApp gives pathInServer alone.
  const auto apply = [](ResourceProperty& e, std::uint32_t m) {
    e.pathInServer = (m & kServer) != 0;
    e.pathInApp = !e.pathInServer && (m & kApp) != 0;
    e.pathInStorage = !e.pathInServer && !e.pathInApp && (m & kStorage) != 0;
    e.pathInPreload = (m & kPreload) != 0;
    e.pathInGui = (m & kDownload) != 0;
  };
  // The matcher holds no state of a match: the parts share it.
  parts = std::max<std::size_t>(1, std::min(parts, entries_.size() / 2048));
  // 5,000 entries allow at most two parts, 0 to 2499 and 2500 to 4999. Both bounds come from one
  // formula, so the ranges meet without gap or overlap.
  platform::runInParallel(parts, [&](std::size_t part) {
    const std::size_t from = entries_.size() * part / parts, to = entries_.size() * (part + 1) / parts;
    std::size_t i = from;
    // The bound keeps a pair inside its part; a range of odd length leaves its last key to the
    // single match below.
    for (; i + 1 < to; i += 2) {
      std::uint32_t a = 0, b = 0;
      matcher.matchTwo(entries_[i].key, entries_[i + 1].key, a, b);
      apply(entries_[i], a);
      apply(entries_[i + 1], b);
    }
    if (i < to) apply(entries_[i], matcher.match(entries_[i].key));
  });
}

bool ResourceTable::storedNamesCurrent() const {
  return storedNamesChecked_ != 0 && storedNamesChecked_ == platform::FileSystem::storedNamesGeneration();
}

// A fresh answer is not stored, so after a change every call asks again until checkStoredNames()
// has run.
bool ResourceTable::storable(const ResourceProperty& entry) const {
  if (storedNamesCurrent()) return entry.storedNameChecked;
  return platform::FileSystem::isStoredName(entry.md5Name);
}

void ResourceTable::checkStoredNames(std::size_t parts) {
  // The answers of one generation: a change while the names are checked
  // leaves an older count behind, and the next question is asked afresh.
  const platform::FileSystem::StoredNameCheck isStoredName;
  parts = std::max<std::size_t>(1, std::min(parts, entries_.size() / 1024));
  platform::runInParallel(parts, [&](std::size_t i) {
    const std::size_t from = entries_.size() * i / parts, to = entries_.size() * (i + 1) / parts;
    for (std::size_t e = from; e < to; ++e) entries_[e].storedNameChecked = isStoredName(entries_[e].md5Name);
  });
  storedNamesChecked_ = isStoredName.generation();
}

// The seed is needed before the first record, because keys are hashed as they arrive.
ResourceTable::Builder::Builder(std::size_t textHint) : hint_(textHint) { table_.seed_ = platform::textHashSeed(); }

void ResourceTable::Builder::reserve(std::size_t entries, std::size_t digests) {
  table_.entries_.reserve(entries);
  hashes_.reserve(entries);
  table_.digests_.reserve(digests);
}

// Repeats are simply appended here. entries_, hashes_ and, once in use, dropped_ must keep equal
// lengths, because buildIndex() pairs them by position.
void ResourceTable::Builder::add(std::string_view key, std::string_view md5Name, std::uint32_t size,
                                 const MapChecksums::Digest* sha256) {
  auto& arena = table_.arena_;
  const std::string_view k = arena.keep(key, hint_);
  // The hint is spent on the first non-empty text, which opens the big block; left in place, it
  // would make later blocks as large.
  if (!key.empty()) hint_ = 0;
  const std::string_view v = arena.keep(md5Name, hint_);
  if (!md5Name.empty()) hint_ = 0;
  auto& e = table_.entries_.emplace_back(k, v, size);
  if (sha256) {
    table_.digests_.push_back(*sha256);
    // The size after the push is the index + 1, which leaves 0 to mean no digest.
    e.digestSlot = static_cast<std::uint32_t>(table_.digests_.size());
  }
  hashes_.push_back(hashKey(k, table_.seed_));
  if (!dropped_.empty()) dropped_.push_back(false);
}

void ResourceTable::Builder::drop(std::string_view key) {
  // dropped_ stays empty until the first drop, then catches up with false for the records already
  // there.
  if (dropped_.empty()) dropped_.resize(table_.entries_.size());
  const std::string_view k = table_.arena_.keep(key, hint_);
  if (!key.empty()) hint_ = 0;
  table_.entries_.emplace_back(k, std::string_view{}, 0);
  hashes_.push_back(hashKey(k, table_.seed_));
  dropped_.push_back(true);
}

namespace {

using platform::getU32;
using platform::getU64;
using platform::putU32;
using platform::putU64;

// Six 32-bit fields: key offset and length, stored name offset and length, size, digest slot.
// encode() and decode() must agree on their order.
constexpr std::size_t kEncodedEntry = 6 * 4;

}  // namespace

// Writes a 24-byte header of three counts, the entry rows, the digests and then the text. Offsets
// count from the start of the text, so they hold whatever out contained before.
void ResourceTable::encode(std::string& out) const {
  std::size_t text = 0;
  for (const auto& e : entries_) text += e.key.size() + e.md5Name.size();
  if (text > 0xFFFFFFFFu) throw std::length_error("resource map text too large to keep");
  out.reserve(out.size() + 24 + entries_.size() * kEncodedEntry + digests_.size() * 32 + text);
  putU64(out, entries_.size());
  putU64(out, digests_.size());
  putU64(out, text);
  // Key "ab" with stored name "xyz" gives 0, 2, 2, 3, and the next row starts at 5. The last loop
  // must append the text in this same order. The size check above keeps the offsets within 32
  // bits.
  std::uint32_t at = 0;
  for (const auto& e : entries_) {
    putU32(out, at);
    putU32(out, static_cast<std::uint32_t>(e.key.size()));
    at += static_cast<std::uint32_t>(e.key.size());
    putU32(out, at);
    putU32(out, static_cast<std::uint32_t>(e.md5Name.size()));
    at += static_cast<std::uint32_t>(e.md5Name.size());
    putU32(out, e.size);
    putU32(out, e.digestSlot);
  }
  for (const auto& d : digests_) out.append(reinterpret_cast<const char*>(d.data()), d.size());
  for (const auto& e : entries_) {
    out.append(e.key);
    out.append(e.md5Name);
  }
}

std::optional<ResourceTable> ResourceTable::decode(std::string_view bytes, std::shared_ptr<const void> owner,
                                                   std::size_t parts) {
  if (bytes.size() < 24) return std::nullopt;
  const std::uint64_t entries = getU64(bytes.data()), digests = getU64(bytes.data() + 8),
                      text = getU64(bytes.data() + 16);
  // One entry with 5 bytes of text and no digest needs exactly 24 + 0 + 5 = 29 here; surplus bytes
  // are refused like missing ones.
  const std::uint64_t rest = bytes.size() - 24;
  // Each count bounded by the bytes before any product is formed.
  if (entries > rest / kEncodedEntry || digests > rest / 32 || text > rest || entries >= 0xFFFFFFFFu ||
      entries * kEncodedEntry + digests * 32 + text != rest)
    return std::nullopt;
  const char* p = bytes.data() + 24;
  const char* digestAt = p + entries * kEncodedEntry;
  const char* textAt = digestAt + digests * 32;
  ResourceTable t;
  t.seed_ = platform::textHashSeed();
  const auto n = static_cast<std::size_t>(entries);
  // Sized in full beforehand, so the parts can write by index without the vector moving.
  t.entries_.resize(n);
  std::vector<std::uint64_t> hashes(n);
  parts = std::max<std::size_t>(1, std::min(parts, n / 2048));
  // One char per part and not vector<bool>, whose packed bits would have several parts writing to
  // the same byte.
  std::vector<char> bad(parts, 0);
  // The stored names are checked in the same pass, while each entry is at hand.
  const platform::FileSystem::StoredNameCheck isStoredName;
  platform::runInParallel(parts, [&](std::size_t part) {
    const std::size_t from = n * part / parts, to = n * (part + 1) / parts;
    const char* row = p + from * kEncodedEntry;
    for (std::size_t i = from; i < to; ++i, row += kEncodedEntry) {
      const std::uint64_t keyAt = getU32(row), keyLength = getU32(row + 4), nameAt = getU32(row + 8),
                          nameLength = getU32(row + 12);
      const std::uint32_t size = getU32(row + 16), digestSlot = getU32(row + 20);
      // The sums are 64-bit, so two 32-bit values cannot wrap past the check. digestSlot may equal
      // digests, as it is an index + 1.
      if (keyAt + keyLength > text || nameAt + nameLength > text || nameLength == 0 || digestSlot > digests) {
        bad[part] = 1;
        return;
      }
      auto& e = t.entries_[i];
      e = ResourceProperty(std::string_view(textAt + keyAt, keyLength), std::string_view(textAt + nameAt, nameLength),
                           size);
      e.digestSlot = digestSlot;
      e.storedNameChecked = isStoredName(e.md5Name);
      hashes[i] = hashKey(e.key, t.seed_);
    }
  });
  if (std::find(bad.begin(), bad.end(), 1) != bad.end()) return std::nullopt;
  t.digests_.resize(static_cast<std::size_t>(digests));
  // An empty vector may give a null pointer, which memcpy must not get even for 0 bytes.
  if (digests) std::memcpy(t.digests_.data(), digestAt, static_cast<std::size_t>(digests) * 32);
  t.arena_.kept.push_back(std::move(owner));
  t.arena_.bytes = static_cast<std::size_t>(text);
  // A name given twice (only a damaged copy has that) folds as a map's would.
  t.buildIndex(std::move(hashes), {});
  t.storedNamesChecked_ = isStoredName.generation();
  return t;
}

void ResourceTable::Builder::append(Builder&& other) {
  auto& to = table_;
  auto& from = other.table_;
  // Only the pointers to the blocks move, so the views in the copied entries still point at the
  // same text.
  for (auto& block : from.arena_.blocks) to.arena_.blocks.push_back(std::move(block));
  for (auto& kept : from.arena_.kept) to.arena_.kept.push_back(std::move(kept));
  to.arena_.bytes += from.arena_.bytes;
  from.arena_ = {};
  const auto digestBase = static_cast<std::uint32_t>(to.digests_.size());
  const std::size_t before = to.entries_.size();
  to.entries_.insert(to.entries_.end(), from.entries_.begin(), from.entries_.end());
  // With 3 digests already here, the other's slot 1 becomes 4; 0 stays 0, as it means no digest.
  if (digestBase)
    for (std::size_t i = before; i < to.entries_.size(); ++i)
      if (to.entries_[i].digestSlot) to.entries_[i].digestSlot += digestBase;
  to.digests_.insert(to.digests_.end(), from.digests_.begin(), from.digests_.end());
  hashes_.insert(hashes_.end(), other.hashes_.begin(), other.hashes_.end());
  if (!other.dropped_.empty() || !dropped_.empty()) {
    // Marks missing on either side stand for records not dropped, so they are filled in with false
    // to keep positions aligned.
    dropped_.resize(before, false);
    if (other.dropped_.empty())
      dropped_.resize(to.entries_.size(), false);
    else
      dropped_.insert(dropped_.end(), other.dropped_.begin(), other.dropped_.end());
  }
  other = Builder();
}

// Indexing comes first, as folding may shorten the list. Shrinking may then move the entries,
// which does no harm because the index holds positions, not addresses.
ResourceTable ResourceTable::Builder::build() && {
  table_.buildIndex(std::move(hashes_), std::move(dropped_));
  // The reservation was a guess from the size of the text.
  table_.entries_.shrink_to_fit();
  table_.digests_.shrink_to_fit();
  return std::move(table_);
}

}  // namespace vorn::resources
