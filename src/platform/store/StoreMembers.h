#pragma once
// The members of a store's object values, kept encoded: each member's key
// and the CBOR of its value side by side in one buffer, found through an
// open-addressing index. A large object (the downloaded registry holds a
// record per file) costs its bytes and a few words per member this way
// instead of a tree of nodes, and it is read from the store's files and
// written back to them without being decoded.
//
// StoreValue is one top-level value of a store: an object as members, any
// other value as a tree.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::platform {

class StoreMembers {
 public:
  StoreMembers() = default;
  StoreMembers(StoreMembers&&) noexcept = default;
  StoreMembers& operator=(StoreMembers&&) noexcept = default;
  // A copy holds the live members only, packed.
  StoreMembers(const StoreMembers& other);
  StoreMembers& operator=(const StoreMembers& other);

  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }
  bool has(std::string_view key) const { return slotOf(key) >= 0; }
  // The CBOR of a member's value, valid until the next change.
  std::optional<std::string_view> find(std::string_view key) const;
  // The member's value, or null when absent.
  nlohmann::json get(std::string_view key) const;
  void set(std::string_view key, const nlohmann::json& value);
  // cbor: one item that itemLength() takes whole.
  void setEncoded(std::string_view key, std::string_view cbor);
  bool erase(std::string_view key);
  void clear();
  // Room for that many more members and bytes of keys and values.
  void reserve(std::size_t members, std::size_t bytes);

  // fn(key, cbor) for every member, in the order they were last set. fn may
  // change the members: the walk goes over the ones there when it began.
  template <class F>
  void forEach(F&& fn) const {
    const std::vector<Member> members = members_;
    ++walking_;
    struct Done {
      const StoreMembers& m;
      ~Done() { --m.walking_; }
    } done{*this};
    for (const auto& m : members)
      if (m.block != kDead) fn(keyOf(m), valueOf(m));
  }

  // fn(key, cbor) for the members of one of `parts` shares, in order,
  // while nothing changes them (fn neither): neither copies the list nor
  // counts as a walk, so several threads may walk shares at once.
  template <class F>
  void forEachIn(std::size_t part, std::size_t parts, F&& fn) const {
    if (parts == 0 || part >= parts) return;
    const std::size_t n = members_.size();
    for (std::size_t i = n * part / parts, to = n * (part + 1) / parts; i < to; ++i)
      if (members_[i].block != kDead) fn(keyOf(members_[i]), valueOf(members_[i]));
  }

  nlohmann::json toJson() const;
  static StoreMembers fromJson(const nlohmann::json& object);
  // The object as one CBOR map.
  void encode(std::string& out) const;
  // The same bytes handed to fn in consecutive pieces of about piece bytes
  // (a member's bytes larger than that go as one piece of their own), for a
  // writer that must not hold the whole map at once; and their count.
  void encodeInPieces(const std::function<void(std::string_view)>& fn, std::size_t piece) const;
  std::size_t encodedSize() const;
  // One CBOR map whose keys are texts and whose values nest at most
  // depthLeft - 1 containers deep. Forms the store never writes (indefinite
  // lengths and the like) go through the tree reader; false when that
  // refuses the bytes too.
  // With an owner, cbor lies in memory the owner keeps, and the members are
  // kept where they lie instead of copied (a snapshot's registry, read at
  // every start); the owner then lives as long as they do.
  static bool decode(std::string_view cbor, StoreMembers& out, std::size_t depthLeft,
                     std::shared_ptr<const void> owner = nullptr);
  // The length of the one CBOR item at the start of bytes, for the forms the
  // store writes (definite lengths, text keys, no tags, no simple values but
  // false, true and null), nesting at most depthLeft containers; 0 for
  // anything else. Everything it takes the tree reader takes too.
  static std::size_t itemLength(std::string_view bytes, std::size_t depthLeft);

  // In one item as itemLength() takes it: when it is a map with a text under
  // field, that text (a view into cbor); nothing otherwise.
  static std::optional<std::string_view> textField(std::string_view cbor, std::string_view field);

  // Memory held: buffer, member list and index.
  std::size_t bytesHeld() const;

 private:
  static constexpr std::uint32_t kDead = 0xFFFFFFFFu;
  static constexpr std::size_t kBlock = 64 * 1024;
  // Bytes never move once placed: views stay good while members are added.
  // A block is the members' own or lies in a decoded buffer's memory (then
  // full, so nothing is ever placed there).
  struct Block {
    std::shared_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t used = 0;
  };
  struct Member {
    std::uint32_t block = 0;  // kDead once erased or replaced
    std::uint32_t at = 0;     // the key's offset in its block; the value follows it
    std::uint32_t keyLength = 0;
    std::uint32_t valueLength = 0;
  };
  const char* bytesOf(const Member& m) const { return blocks_[m.block].bytes.get() + m.at; }
  std::string_view keyOf(const Member& m) const { return {bytesOf(m), m.keyLength}; }
  std::string_view valueOf(const Member& m) const { return {bytesOf(m) + m.keyLength, m.valueLength}; }
  // Room for n bytes: the block and the offset.
  std::pair<std::uint32_t, std::uint32_t> place(std::size_t n);
  // >= 0: the slot holding key; otherwise -(free slot) - 2.
  std::int64_t slotOf(std::string_view key) const;
  void append(std::string_view key, std::size_t valueAt);
  void rebuildIndex(std::size_t capacity);
  // The index of members_ as decoded in order: a repeated key's last member
  // is the live one, as set() one after the other would leave it.
  void indexDecoded();
  void maybeRepack();

  std::vector<Block> blocks_;
  std::size_t blockBytes_ = 0;
  std::vector<Member> members_;
  std::vector<std::uint32_t> slots_;  // 0 free, kDead erased, else member index + 1
  std::size_t live_ = 0;
  std::size_t used_ = 0;   // slots that are not free
  std::size_t deadBytes_ = 0;
  std::size_t liveBytes_ = 0;
  mutable int walking_ = 0;
};

struct StoreValue {
  bool isObject = false;
  nlohmann::json tree;   // when not an object
  StoreMembers members;  // when an object

  static StoreValue from(nlohmann::json value);
  nlohmann::json toJson() const;
  // The value's CBOR, as StoreCodec::putValue would write it.
  void encode(std::string& out) const;
};

}  // namespace vorn::platform
