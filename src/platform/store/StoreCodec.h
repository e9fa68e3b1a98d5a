#pragma once
// The byte format of store files. Both files are sequences of framed
// records: magic, body length, CRC32 of length and body, then the body. A
// record is either wholly there and intact or it is not data at all, which is
// what makes a journal append atomic under a kill: a torn append is a record
// that fails its check and is dropped.
//
// Bodies start with a kind byte:
//   'H' header:  file kind ('S' snapshot, 'J' journal), format version (u32),
//                generation (u64). A journal is replayed only on the snapshot
//                of the same generation.
//   'K' key:     one top-level key of a snapshot and its value.
//   'E' end:     generation (u64) and number of keys, closing a snapshot.
//   'B' batch:   the changes of one flush, as a sequence of operations.
// Strings are a u32 length and raw bytes; values are CBOR, which keeps every
// string byte-exact (JSON text would refuse or rewrite invalid UTF-8).
// Integers are little-endian.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorn::platform {

struct StoreOp {
  enum class Kind : std::uint8_t { set = 1, remove = 2, clear = 3, setMember = 4, eraseMember = 5 };
  Kind kind = Kind::set;
  // Views into the batch's bytes, like encoded.
  std::string_view key;
  std::string_view member;
  // The value: its CBOR as the store writes it (a view into the batch's
  // bytes, not decoded), or, for other forms the tree reader takes, the tree.
  std::string_view encoded;
  nlohmann::json value;
};

class StoreCodec {
 public:
  static constexpr std::uint32_t magic = 0x31535A56;  // "VZS1"
  static constexpr std::size_t recordOverhead = 12;
  static constexpr std::uint32_t formatVersion = 1;
  static constexpr char headerRecord = 'H', keyRecord = 'K', endRecord = 'E', batchRecord = 'B';
  static constexpr char snapshotFile = 'S', journalFile = 'J';

  // Appends one framed record.
  static void frame(std::string& out, std::string_view body);
  // A record written in place: openFrame() appends the room for its head and
  // gives where it starts; the body is appended after it; closeFrame() fills
  // the head in for the body that follows it to the end of out.
  static std::size_t openFrame(std::string& out);
  static void closeFrame(std::string& out, std::size_t at);
  static void putString(std::string& out, std::string_view s);
  static void putLengthAt(std::string& out, std::size_t at, std::size_t length);

  struct Framed {
    std::string_view body;
    std::size_t next = 0;  // offset just past the record
  };
  // The intact record starting at pos, or nothing (incomplete, damaged, or
  // not a record).
  static std::optional<Framed> readRecord(std::string_view file, std::size_t pos);
  // The first offset after pos where an intact record starts, or npos.
  static std::size_t findRecord(std::string_view file, std::size_t pos);

  static std::string headerBody(char fileKind, std::uint64_t generation);
  static std::string endBody(std::uint64_t generation, std::uint64_t keyCount);
  static std::string keyBody(std::string_view key, const nlohmann::json& value);
  // The same with the value's CBOR as it is.
  static std::string keyBodyEncoded(std::string_view key, std::string_view cbor);
  // frame(out, keyBodyEncoded(key, cbor)) with the CBOR written in place by
  // encode(out) (which appends one item to out): a large value is not
  // copied into a body and then into the file's text.
  template <class Encode>
  static void frameKeyInPlace(std::string& out, std::string_view key, Encode&& encode) {
    const std::size_t at = openFrame(out);
    out += keyRecord;
    putString(out, key);
    const std::size_t lengthAt = out.size();
    out.append(4, '\0');
    encode(out);
    putLengthAt(out, lengthAt, out.size() - lengthAt - 4);
    closeFrame(out, at);
  }

  // The same record for a value too large to be held a second time: its
  // CBOR, cborLength bytes in all, is produced twice by encode(sink), which
  // hands it to sink in pieces: once for the check the record's head
  // carries, then for the file. The record goes to out in pieces too.
  using Pieces = std::function<void(std::string_view)>;
  static void frameKeyInPieces(std::string_view key, std::size_t cborLength,
                               const std::function<void(const Pieces& sink)>& encode, const Pieces& out);

  struct Header {
    char fileKind = 0;
    std::uint64_t generation = 0;
  };
  static std::optional<Header> parseHeader(std::string_view body);
  struct End {
    std::uint64_t generation = 0;
    std::uint64_t keyCount = 0;
  };
  static std::optional<End> parseEnd(std::string_view body);
  // A 'K' body: false when malformed.
  static bool parseKey(std::string_view body, std::string& key, nlohmann::json& value);
  // The same without decoding the value: its bytes, not checked yet.
  static bool parseKeyRaw(std::string_view body, std::string& key, std::string_view& cbor);

  // Operations appended to a batch body (which starts with batchRecord).
  static void putSet(std::string& body, std::string_view key, const nlohmann::json& value);
  static void putRemove(std::string& body, std::string_view key);
  static void putClear(std::string& body);
  static void putSetMember(std::string& body, std::string_view key, std::string_view member,
                           const nlohmann::json& value);
  static void putEraseMember(std::string& body, std::string_view key, std::string_view member);
  // The same as putSet and putSetMember with the value's CBOR as it is.
  static void putSetEncoded(std::string& body, std::string_view key, std::string_view cbor);
  static void putSetMemberEncoded(std::string& body, std::string_view key, std::string_view member,
                                  std::string_view cbor);
  // The operations of a 'B' body: false when any of it is malformed.
  static bool parseBatch(std::string_view body, std::vector<StoreOp>& ops);

  static void putValue(std::string& out, const nlohmann::json& value);
  // Reads CBOR, refusing nesting deeper than the store accepts.
  static bool parseValue(std::string_view bytes, nlohmann::json& out);
  // Whether the value nests more than limit levels (a scalar is one level).
  static bool deeperThan(const nlohmann::json& value, std::size_t limit);
};

}  // namespace vorn::platform
