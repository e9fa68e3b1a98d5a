/*
 * Stores an object's members as key and CBOR bytes side by side in blocks, with a list of records
 * in the order they were set and a hash index into that list. Changes append: setEncoded places
 * new bytes and marks a replaced record dead, erase marks it dead, and maybeRepack copies the live
 * members into fresh blocks once dead bytes prevail. decode checks a whole map and takes it over
 * as one block, falling back to the JSON parser for forms it does not handle. Encoding walks the
 * list and reuses the stored bytes, so values are not decoded on the way out.
 */
#include "platform/store/StoreMembers.h"

#include <cstring>
#include <functional>

#include "platform/store/LocalStore.h"
#include "platform/store/StoreCodec.h"
#include "platform/values/TextHash.h"

namespace vorn::platform {

namespace {

using Json = nlohmann::json;

// The index lives in memory only, so its hash may differ from run to run.
std::uint64_t hashOf(std::string_view key) {
  // One seed for the whole process: a key must hash alike when it is placed and when it is looked
  // up.
  static const std::uint64_t seed = textHashSeed();
  return textHash(key, seed);
}

// A CBOR head: major type, argument, and the head's own length; false for
// the forms left to the tree reader (indefinite lengths, reserved values).
bool readHead(std::string_view b, std::size_t at, int& major, std::uint64_t& arg, std::size_t& headLength) {
  if (at >= b.size()) return false;
  const auto first = static_cast<std::uint8_t>(b[at]);
  major = first >> 5;
  const int info = first & 31;
  // Values below 24 sit in the first byte; 24 to 27 announce 1, 2, 4 or 8 big-endian bytes. So 19
  // 01 00 (hex) gives major 0, info 25, n 2, arg 256 and headLength 3.
  if (info < 24) {
    arg = static_cast<std::uint64_t>(info);
    headLength = 1;
    return true;
  }
  if (info > 27) return false;
  const std::size_t n = std::size_t(1) << (info - 24);
  // at is below b.size() here, so the subtraction cannot wrap.
  if (b.size() - at - 1 < n) return false;
  arg = 0;
  for (std::size_t i = 0; i < n; ++i) arg = arg << 8 | static_cast<std::uint8_t>(b[at + 1 + i]);
  headLength = 1 + n;
  return true;
}

// Writes the shortest head that holds arg. For major 5 and 300 that is B9 01 2C: 0xA0 with 25 for
// two bytes, then 300 in big-endian order.
void putHead(std::string& out, int major, std::uint64_t arg) {
  const auto m = static_cast<char>(major << 5);
  if (arg < 24) {
    out += static_cast<char>(m | static_cast<char>(arg));
    return;
  }
  int bytes = arg <= 0xFF ? 1 : arg <= 0xFFFF ? 2 : arg <= 0xFFFFFFFFull ? 4 : 8;
  out += static_cast<char>(m | static_cast<char>(bytes == 1 ? 24 : bytes == 2 ? 25 : bytes == 4 ? 26 : 27));
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((arg >> (8 * i)) & 0xFF);
}

// Length of the item at b[at...], or 0.
std::size_t itemAt(std::string_view b, std::size_t at, std::size_t depthLeft) {
  int major = 0;
  std::uint64_t arg = 0;
  std::size_t head = 0;
  if (!readHead(b, at, major, arg, head)) return 0;
  const std::size_t left = b.size() - at - head;
  switch (major) {
    case 0:
    case 1:
      // An integer is complete in its head, the argument being the value.
      return head;
    case 2:
    case 3:
      // Compared in 64 bits before the cast, so a huge length is refused and not cut down to a
      // small one.
      return arg <= left ? head + static_cast<std::size_t>(arg) : 0;
    case 4:
    case 5: {
      // Each container uses up one level, which also bounds the recursion. With depthLeft 1, [1]
      // passes and [[1]] yields 0.
      if (depthLeft == 0) return 0;
      // Every item takes a byte at least: a count beyond the bytes left is
      // a lie, found without walking it.
      const std::uint64_t items = major == 5 ? arg * 2 : arg;
      // arg is tested by itself because doubling can wrap: a map count of 2^63 would give items ==
      // 0 and look empty.
      if (arg > left || items > left) return 0;
      std::size_t pos = at + head;
      for (std::uint64_t i = 0; i < items; ++i) {
        if (major == 5 && i % 2 == 0) {
          // Keys are texts, as the tree reader requires.
          if (pos >= b.size() || (static_cast<std::uint8_t>(b[pos]) >> 5) != 3) return 0;
          // Depth 0 is enough for a key, since a text needs no level.
          const std::size_t n = itemAt(b, pos, 0);
          if (!n) return 0;
          pos += n;
          continue;
        }
        const std::size_t n = itemAt(b, pos, depthLeft - 1);
        if (!n) return 0;
        pos += n;
      }
      return pos - at;
    }
    case 7: {
      // Here the first byte tells the forms apart, as arg holds the raw bits of a float. F9, FA
      // and FB are floats of 2, 4 and 8 bytes after the head.
      const auto first = static_cast<std::uint8_t>(b[at]);
      if (first >= 0xF4 && first <= 0xF6) return 1;  // false, true, null
      if (first == 0xF9) return b.size() - at >= 3 ? 3 : 0;
      if (first == 0xFA) return b.size() - at >= 5 ? 5 : 0;
      if (first == 0xFB) return b.size() - at >= 9 ? 9 : 0;
      return 0;
    }
    default:  // tags
      return 0;
  }
}

}  // namespace

std::size_t StoreMembers::itemLength(std::string_view bytes, std::size_t depthLeft) {
  return itemAt(bytes, 0, depthLeft);
}

std::optional<std::string_view> StoreMembers::textField(std::string_view cbor, std::string_view field) {
  int major = 0;
  std::uint64_t count = 0;
  std::size_t head = 0;
  if (!readHead(cbor, 0, major, count, head) || major != 5) return std::nullopt;
  std::size_t pos = head;
  // A repeated key: the last one counts, as in the tree.
  std::optional<std::string_view> text;
  for (std::uint64_t i = 0; i < count; ++i) {
    int km = 0;
    std::uint64_t kl = 0;
    std::size_t kh = 0;
    if (!readHead(cbor, pos, km, kl, kh) || km != 3 || kl > cbor.size() - pos - kh) return std::nullopt;
    const std::string_view key = cbor.substr(pos + kh, static_cast<std::size_t>(kl));
    pos += kh + static_cast<std::size_t>(kl);
    // The value is measured even when its key does not match, because its length is the way to the
    // next key. The loop also goes on after a match, since the key may come again.
    const std::size_t n = itemAt(cbor, pos, LocalStore::maxValueDepth);
    if (!n) return std::nullopt;
    if (key == field) {
      int vm = 0;
      std::uint64_t vl = 0;
      std::size_t vh = 0;
      // itemAt has accepted this item, so the text lies within cbor. A later value that is not a
      // text clears an earlier one: {"a":"x","a":1} yields nothing for "a".
      if (readHead(cbor, pos, vm, vl, vh) && vm == 3)
        text = cbor.substr(pos + vh, static_cast<std::size_t>(vl));
      else
        text.reset();
    }
    pos += n;
  }
  return text;
}

// Linear probing, with the answer packed in one number: a free slot 5 comes back as -7, and -(-7)
// - 2 is 5 again. The loop ends because inserts and rebuilds leave at least half of the slots
// free. The mask works because capacities are powers of two.
std::int64_t StoreMembers::slotOf(std::string_view key) const {
  // -1 means absent with no slot to offer; it cannot be mistaken for a free slot, as slot 0 is
  // returned as -2.
  if (slots_.empty()) return -1;
  const std::size_t mask = slots_.size() - 1;
  std::int64_t firstFree = -1;
  for (std::size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
    const std::uint32_t s = slots_[i];
    if (s == 0) return -(firstFree >= 0 ? firstFree : static_cast<std::int64_t>(i)) - 2;
    // An erased slot does not end the search, since the key may have been placed beyond it. The
    // first one is remembered so an insert can reuse it.
    if (s == kDead) {
      if (firstFree < 0) firstFree = static_cast<std::int64_t>(i);
      continue;
    }
    // Slots refer to live members alone; a dead record has no valid block, and keyOf on it would
    // index outside blocks_.
    if (keyOf(members_[s - 1]) == key) return static_cast<std::int64_t>(i);
  }
}

// capacity must be a power of two above the number of live members, or the probe below finds no
// free slot. Erased slots vanish here, so used_ comes out equal to the live count. Keys are not
// compared because live members have distinct ones.
void StoreMembers::rebuildIndex(std::size_t capacity) {
  slots_.assign(capacity, 0);
  used_ = 0;
  const std::size_t mask = capacity - 1;
  for (std::size_t m = 0; m < members_.size(); ++m) {
    if (members_[m].block == kDead) continue;
    std::size_t i = hashOf(keyOf(members_[m])) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = static_cast<std::uint32_t>(m + 1);
    ++used_;
  }
}

void StoreMembers::indexDecoded() {
  // At least twice the members plus two: 7 members fit 16 slots, 8 need 18 and get 32.
  std::size_t capacity = 16;
  while (capacity < members_.size() * 2 + 2) capacity <<= 1;
  slots_.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  // The slots are far bigger than the caches and every key lands in a
  // random one: the hashes first, and the slot a few keys ahead asked for
  // while this one is placed.
  std::vector<std::uint32_t> start(members_.size());
  for (std::size_t m = 0; m < members_.size(); ++m) start[m] = static_cast<std::uint32_t>(hashOf(keyOf(members_[m])) & mask);
  constexpr std::size_t kAhead = 8;
  live_ = used_ = liveBytes_ = deadBytes_ = 0;
  for (std::size_t m = 0; m < members_.size(); ++m) {
    if (m + kAhead < members_.size()) __builtin_prefetch(&slots_[start[m + kAhead]]);
    Member& member = members_[m];
    const std::string_view key = keyOf(member);
    std::size_t i = start[m];
    // The index was just zeroed, so the probe meets no erased slots, only free ones and members
    // placed earlier.
    for (; slots_[i] != 0; i = (i + 1) & mask) {
      Member& old = members_[slots_[i] - 1];
      if (keyOf(old) != key) continue;
      // A repeated key: the earlier member is dead, the later one takes its slot.
      deadBytes_ += old.keyLength + old.valueLength;
      liveBytes_ -= old.keyLength + old.valueLength;
      old.block = kDead;
      --live_;
      break;
    }
    // A repeated key ends the probe on its occupied slot, so used_ stays. For the keys a, b, a the
    // first record dies, and live_ and used_ both end at 2.
    if (slots_[i] == 0) ++used_;
    slots_[i] = static_cast<std::uint32_t>(m + 1);
    ++live_;
    liveBytes_ += member.keyLength + member.valueLength;
  }
  maybeRepack();
}

std::optional<std::string_view> StoreMembers::find(std::string_view key) const {
  const auto slot = slotOf(key);
  if (slot < 0) return std::nullopt;
  return valueOf(members_[slots_[static_cast<std::size_t>(slot)] - 1]);
}

// An absent member, a stored null and bytes that do not parse all come back as null; has() tells
// whether the member is there.
Json StoreMembers::get(std::string_view key) const {
  auto cbor = find(key);
  if (!cbor) return Json();
  Json out;
  if (!StoreCodec::parseValue(*cbor, out)) return Json();
  return out;
}

void StoreMembers::set(std::string_view key, const Json& value) {
  std::string cbor;
  Json::to_cbor(value, nlohmann::detail::output_adapter<char>(cbor));
  setEncoded(key, cbor);
}

std::pair<std::uint32_t, std::uint32_t> StoreMembers::place(std::size_t n) {
  // Only the last block is tried, so room left in earlier ones stays unused. A request above
  // kBlock gets a block of exactly its size.
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < n) {
    // Keeps block numbers below kDead, which marks a dead member.
    if (blocks_.size() >= kDead - 1) throw StoreError("store object too large");
    Block b;
    b.size = std::max(n, kBlock);
    b.bytes = std::shared_ptr<char[]>(new char[b.size]);
    blockBytes_ += b.size;
    blocks_.push_back(std::move(b));
  }
  Block& b = blocks_.back();
  const auto at = static_cast<std::uint32_t>(b.used);
  b.used += n;
  return {static_cast<std::uint32_t>(blocks_.size() - 1), at};
}

void StoreMembers::setEncoded(std::string_view key, std::string_view cbor) {
  if (key.size() + cbor.size() >= kDead) throw StoreError("store member too large");
  // Placed bytes never move, so key and cbor may be views of members.
  const auto [block, at] = place(key.size() + cbor.size());
  char* to = blocks_[block].bytes.get() + at;
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (!key.empty()) std::memcpy(to, key.data(), key.size());
  if (!cbor.empty()) std::memcpy(to + key.size(), cbor.data(), cbor.size());
  Member m{block, at, static_cast<std::uint32_t>(key.size()), static_cast<std::uint32_t>(cbor.size())};
  liveBytes_ += key.size() + cbor.size();
  const std::string_view k(to, key.size());
  auto slot = slotOf(k);
  // A replaced member moves to the end of the list, which keeps the order of last setting. Its
  // slot is pointed at the new record, and live_ and used_ do not change.
  if (slot >= 0) {
    Member& old = members_[slots_[static_cast<std::size_t>(slot)] - 1];
    deadBytes_ += old.keyLength + old.valueLength;
    liveBytes_ -= old.keyLength + old.valueLength;
    old.block = kDead;
    members_.push_back(m);
    slots_[static_cast<std::size_t>(slot)] = static_cast<std::uint32_t>(members_.size());
    // Comes last, because a repack replaces blocks, records and slots together, and references
    // such as old would dangle.
    maybeRepack();
    return;
  }
  members_.push_back(m);
  ++live_;
  // used_ counts erased slots too, so a rebuild may just clear them out: with 16 slots and 8 used,
  // 4 live members get 16 again, 9 get 32. The rebuild places the new member itself, as it is
  // already in members_. An empty index also lands here, so slotOf's -1 is not decoded as a free
  // slot below.
  if ((used_ + 1) * 2 > slots_.size()) {
    std::size_t capacity = 16;
    while (capacity < live_ * 2 + 2) capacity <<= 1;
    rebuildIndex(capacity);
    return;
  }
  const auto free = static_cast<std::size_t>(-slot - 2);
  // A reused erased slot is already counted in used_.
  if (slots_[free] == 0) ++used_;
  slots_[free] = static_cast<std::uint32_t>(members_.size());
}

bool StoreMembers::erase(std::string_view key) {
  const auto slot = slotOf(key);
  if (slot < 0) return false;
  Member& m = members_[slots_[static_cast<std::size_t>(slot)] - 1];
  deadBytes_ += m.keyLength + m.valueLength;
  liveBytes_ -= m.keyLength + m.valueLength;
  m.block = kDead;
  // Marked erased and not 0: a free slot here would end the probe early for keys placed beyond it.
  slots_[static_cast<std::size_t>(slot)] = kDead;
  --live_;
  maybeRepack();
  return true;
}

void StoreMembers::clear() {
  blocks_.clear();
  // clear() alone keeps a vector's capacity, so each one is asked to give its memory back.
  blocks_.shrink_to_fit();
  blockBytes_ = 0;
  members_.clear();
  members_.shrink_to_fit();
  slots_.clear();
  slots_.shrink_to_fit();
  live_ = used_ = deadBytes_ = liveBytes_ = 0;
}

// Repacks from 64 KiB of dead bytes on, provided they are no fewer than the live ones: 70 KiB dead
// beside 100 KiB live stays, 100 beside 70 is repacked. The copy starts without dead bytes, so it
// does not repack in turn. Views handed out before end with the old blocks.
void StoreMembers::maybeRepack() {
  // Dead bytes are reclaimed once they are most of what is held; never
  // while a walk holds views into the blocks.
  if (walking_ || deadBytes_ < 64 * 1024 || deadBytes_ < liveBytes_) return;
  *this = StoreMembers(*this);
}

StoreMembers::StoreMembers(const StoreMembers& other) {
  if (other.live_) reserve(other.live_, other.liveBytes_);
  // Goes through the list in order, so the copy keeps the order in which members were last set.
  for (const auto& m : other.members_)
    if (m.block != kDead) setEncoded(other.keyOf(m), other.valueOf(m));
}

StoreMembers& StoreMembers::operator=(const StoreMembers& other) {
  // The copy is finished before it is moved in, so an exception while copying leaves this object
  // as it was.
  if (this != &other) *this = StoreMembers(other);
  return *this;
}

Json StoreMembers::toJson() const {
  Json out = Json::object();
  forEach([&](std::string_view key, std::string_view cbor) {
    Json v;
    // A member whose bytes do not parse is left out of the result.
    if (StoreCodec::parseValue(cbor, v)) out[std::string(key)] = std::move(v);
  });
  return out;
}

StoreMembers StoreMembers::fromJson(const Json& object) {
  StoreMembers out;
  if (!object.is_object()) return out;
  // The member list and the index at their final size at once: grown by
  // doubling they would keep up to twice the room (a level list is tens of
  // thousands of members).
  out.reserve(object.size(), 0);
  std::string cbor;
  for (auto it = object.begin(); it != object.end(); ++it) {
    cbor.clear();
    Json::to_cbor(it.value(), nlohmann::detail::output_adapter<char>(cbor));
    out.setEncoded(it.key(), cbor);
  }
  return out;
}

void StoreMembers::encode(std::string& out) const {
  // live_ must equal the number of records that are not dead, or the map's count would not match
  // its content.
  putHead(out, 5, live_);
  for (const auto& m : members_) {
    if (m.block == kDead) continue;
    putHead(out, 3, m.keyLength);
    // Key and value lie next to each other, so one append takes both; only the key's head has to
    // be made anew.
    out.append(bytesOf(m), static_cast<std::size_t>(m.keyLength) + m.valueLength);
  }
}

std::size_t StoreMembers::encodedSize() const {
  // The limits must stay in step with putHead, or the size would differ from what encode writes.
  // One member with key "id" and a one byte value counts 1 + 1 + 2 + 1 = 5.
  const auto headLength = [](std::uint64_t arg) -> std::size_t {
    return arg < 24 ? 1 : arg <= 0xFF ? 2 : arg <= 0xFFFF ? 3 : arg <= 0xFFFFFFFFull ? 5 : 9;
  };
  std::size_t n = headLength(live_);
  for (const auto& m : members_)
    if (m.block != kDead) n += headLength(m.keyLength) + m.keyLength + m.valueLength;
  return n;
}

void StoreMembers::encodeInPieces(const std::function<void(std::string_view)>& fn, std::size_t piece) const {
  std::string buf;
  // The extra 16 bytes leave room for the heads, which are added before the size is compared with
  // piece.
  buf.reserve(piece + 16);
  putHead(buf, 5, live_);
  for (const auto& m : members_) {
    if (m.block == kDead) continue;
    putHead(buf, 3, m.keyLength);
    const std::size_t n = static_cast<std::size_t>(m.keyLength) + m.valueLength;
    // A member of piece bytes or more always triggers this flush, as its key head is already in
    // buf. The head thus goes out ahead of the bytes, which are then passed straight from the
    // block.
    if (buf.size() + n > piece) {
      fn(buf);
      buf.clear();
    }
    if (n >= piece)
      fn(std::string_view(bytesOf(m), n));
    else
      buf.append(bytesOf(m), n);
  }
  if (!buf.empty()) fn(buf);
}

bool StoreMembers::decode(std::string_view cbor, StoreMembers& out, std::size_t depthLeft,
                          std::shared_ptr<const void> owner) {
  // Drops out's blocks, so cbor must not be a view into them.
  out.clear();
  int major = 0;
  std::uint64_t count = 0;
  std::size_t head = 0;
  // A count beyond the bytes present is refused before it sizes the reserve below. The total must
  // stay under kDead because records hold 32-bit offsets.
  bool fast = readHead(cbor, 0, major, count, head) && major == 5 && depthLeft > 0 && count <= cbor.size() &&
              cbor.size() < kDead;
  if (fast) {
    // The members where they lie in cbor: one block of it, offsets into it.
    out.members_.reserve(static_cast<std::size_t>(count));
    std::size_t pos = head;
    for (std::uint64_t i = 0; i < count && fast; ++i) {
      int keyMajor = 0;
      std::uint64_t keyLength = 0;
      std::size_t keyHead = 0;
      if (!readHead(cbor, pos, keyMajor, keyLength, keyHead) || keyMajor != 3 ||
          keyLength > cbor.size() - pos - keyHead) {
        fast = false;
        break;
      }
      const std::size_t at = pos + keyHead;
      pos = at + static_cast<std::size_t>(keyLength);
      // The map itself takes one level, so its values get one less.
      const std::size_t n = itemAt(cbor, pos, depthLeft - 1);
      if (!n) {
        fast = false;
        break;
      }
      out.members_.push_back({0, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(keyLength),
                              static_cast<std::uint32_t>(n)});
      pos += n;
    }
    // Bytes left over after the last member also send the input to the tree reader.
    if (fast && pos == cbor.size()) {
      Block b;
      // Marked full, so that place() opens a new block for later members and does not write into
      // this one.
      b.size = b.used = cbor.size();
      // Only a large object keeps the owner's memory alive, not every small
      // one beside it.
      if (owner && cbor.size() >= kBlock) {
        // Views into the owner's memory, which lives as long as they do.
        b.bytes = std::shared_ptr<char[]>(std::move(owner), const_cast<char*>(cbor.data()));
      } else {
        b.bytes = std::shared_ptr<char[]>(new char[std::max<std::size_t>(b.size, 1)]);
        std::memcpy(b.bytes.get(), cbor.data(), cbor.size());
      }
      out.blockBytes_ = b.size;
      out.blocks_.push_back(std::move(b));
      // Needs the block in place first, since hashing the keys reads them through blocks_.
      out.indexDecoded();
      return true;
    }
  }
  // The slow way, for what the tree reader takes and the fast one does not.
  out.clear();
  // out was cleared again because the fast way may have left records in it that refer to no block.
  Json tree;
  if (!StoreCodec::parseValue(cbor, tree) || !tree.is_object()) return false;
  out = fromJson(tree);
  return true;
}

void StoreMembers::reserve(std::size_t members, std::size_t bytes) {
  // One block for all of it when it is more than a block.
  if (bytes > kBlock && (blocks_.empty() || blocks_.back().size - blocks_.back().used < bytes)) {
    Block b;
    b.size = bytes;
    b.bytes = std::shared_ptr<char[]>(new char[b.size]);
    blockBytes_ += b.size;
    blocks_.push_back(std::move(b));
  }
  // Dead records still take up places in the list, so the new room is added to its full length.
  members_.reserve(members_.size() + members);
  std::size_t capacity = 16;
  while (capacity < (live_ + members) * 2 + 2) capacity <<= 1;
  // The index grows here but does not shrink. Reserving 100 members on an empty object asks for
  // 202 slots and gets 256.
  if (capacity > slots_.size()) rebuildIndex(capacity);
}

std::size_t StoreMembers::bytesHeld() const {
  // Uses capacities, so reserved but unused room counts, as does a block that lies in an owner's
  // memory.
  return blockBytes_ + members_.capacity() * sizeof(Member) + slots_.capacity() * sizeof(std::uint32_t);
}

StoreValue StoreValue::from(Json value) {
  StoreValue v;
  if (value.is_object()) {
    v.isObject = true;
    // Each member of the tree goes once it is encoded: a large object is
    // never held both ways at once.
    auto& object = value.get_ref<Json::object_t&>();
    std::string cbor;
    // erase returns the next element, so the loop advances while it shrinks the tree. That is why
    // value is taken by value: a caller that moves its tree in avoids a second copy.
    for (auto it = object.begin(); it != object.end(); it = object.erase(it)) {
      cbor.clear();
      Json::to_cbor(it->second, nlohmann::detail::output_adapter<char>(cbor));
      v.members.setEncoded(it->first, cbor);
    }
  } else {
    v.tree = std::move(value);
  }
  return v;
}

Json StoreValue::toJson() const { return isObject ? members.toJson() : tree; }

void StoreValue::encode(std::string& out) const {
  if (isObject)
    members.encode(out);
  else
    Json::to_cbor(tree, nlohmann::detail::output_adapter<char>(out));
}

}  // namespace vorn::platform
