/*
 * Turns keys, values and changes into the checksummed records of a store file and reads them back.
 * Writers build a body, then wrap it with frame(), or fill it in place between openFrame() and
 * closeFrame(), or stream it through frameKeyInPieces(). Readers go the other way: readRecord()
 * checks the frame and yields the body, which a parse function walks with a Cursor, refusing it on
 * a short field, a wrong kind or leftover bytes. No state is kept between calls, and what the raw
 * parsers and parseBatch() give out are views, so the bytes read must outlive them.
 */
#include "platform/store/StoreCodec.h"

#include <libdeflate.h>

#include <utility>

#include "platform/store/LocalStore.h"
#include "platform/store/StoreMembers.h"

namespace vorn::platform {

namespace {

using Json = nlohmann::json;

// Shifts fix the byte order whatever the processor's own is: 0x0102 is appended as 02 01 00 00.
void putU32(std::string& out, std::uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  out.append(b, 4);
}

void putU64(std::string& out, std::uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  out.append(b, 8);
}

// Needs four readable bytes at p, which the callers check first. The cast to unsigned char keeps a
// byte of 0x80 or more from being sign-extended over the higher bits.
std::uint32_t loadU32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

void putString(std::string& out, std::string_view s) {
  putU32(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

// The CRC covers the length too, so a damaged length is caught even when it
// still points inside the file.
// The CRC-32 of zlib and gzip; libdeflate's folds with the processor's
// carry-less multiply, several times faster than zlib's for the many small
// records a store opens with.
std::uint32_t recordCrc(const char* length, std::string_view body) {
  // Feeding the first result in as the start of the second gives the same CRC as one pass over
  // length and body joined, so the two need not lie next to each other in memory.
  std::uint32_t crc = libdeflate_crc32(0, length, 4);
  return libdeflate_crc32(crc, body.data(), body.size());
}

// Bounds-checked reading of a body.
class Cursor {
 public:
  // pos_ never passes the end of s_, so the subtraction in each length check cannot wrap. After a
  // failed read the position may already be past part of the field, so callers give up the whole
  // body.
  explicit Cursor(std::string_view s) : s_(s) {}
  bool done() const { return pos_ == s_.size(); }
  bool u8(std::uint8_t& v) {
    if (s_.size() - pos_ < 1) return false;
    v = static_cast<std::uint8_t>(s_[pos_++]);
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (s_.size() - pos_ < 4) return false;
    v = loadU32(s_.data() + pos_);
    pos_ += 4;
    return true;
  }
  bool u64(std::uint64_t& v) {
    std::uint32_t lo = 0, hi = 0;
    if (!u32(lo) || !u32(hi)) return false;
    v = (static_cast<std::uint64_t>(hi) << 32) | lo;
    return true;
  }
  // Compares n with what is left rather than adding it to pos_, so a huge damaged length cannot
  // overflow the test. The result is a view into the body, not a copy.
  bool bytes(std::string_view& out) {
    std::uint32_t n = 0;
    if (!u32(n) || s_.size() - pos_ < n) return false;
    out = s_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  bool value(Json& out) {
    std::string_view b;
    return bytes(b) && StoreCodec::parseValue(b, out);
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// Builds the value like the library's own DOM reader, but gives up past the
// depth limit before the recursive CBOR reader can go any deeper.
class DepthLimitedSax {
 public:
  // The false turns off the DOM builder's own throwing on parse errors; parse_error() below
  // answers false as well, which ends the parse with a plain failure.
  explicit DepthLimitedSax(Json& root) : dom_(root, false) {}
  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const std::string& s) { return dom_.number_float(v, s); }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  // Counts the container before building it: the 512th nested one is accepted, the 513th stops the
  // parse. Scalars are not counted here, so whatever deeperThan() passes at the same limit also
  // reads back.
  bool start_object(std::size_t n) { return ++depth_ <= LocalStore::maxValueDepth && dom_.start_object(n); }
  bool key(std::string& v) { return dom_.key(v); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return ++depth_ <= LocalStore::maxValueDepth && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  // Containers open at this point of the parse; arrays and objects share the count.
  std::size_t depth_ = 0;
};

}  // namespace

// Gives an offset, not a pointer, because appending the body may move the string's memory.
std::size_t StoreCodec::openFrame(std::string& out) {
  const std::size_t at = out.size();
  out.append(recordOverhead, '\0');
  return at;
}

// Everything from at + 12 to the end of out counts as body, so this must run before anything else
// is appended. With at = 100 and out 150 bytes long, the head fills 100 to 111 and the body length
// is 38. The replacement has the same size as the placeholder, so the body stays where it is.
void StoreCodec::closeFrame(std::string& out, std::size_t at) {
  const std::string_view body = std::string_view(out).substr(at + recordOverhead);
  char head[recordOverhead];
  auto n = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) {
    head[i] = static_cast<char>((magic >> (8 * i)) & 0xff);
    head[4 + i] = static_cast<char>((n >> (8 * i)) & 0xff);
  }
  const std::uint32_t crc = recordCrc(head + 4, body);
  for (int i = 0; i < 4; ++i) head[8 + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
  out.replace(at, recordOverhead, head, recordOverhead);
}

// The qualified name reaches the free function above; a plain putString here would find this
// member and call itself without end.
void StoreCodec::putString(std::string& out, std::string_view s) { vorn::platform::putString(out, s); }

// Overwrites four bytes that must already be in out; it never grows the string.
void StoreCodec::putLengthAt(std::string& out, std::size_t at, std::size_t length) {
  auto n = static_cast<std::uint32_t>(length);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((n >> (8 * i)) & 0xff);
}

// The length bytes are made separately because the CRC covers them and has to be written before
// the body.
void StoreCodec::frame(std::string& out, std::string_view body) {
  char length[4];
  auto n = static_cast<std::uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) length[i] = static_cast<char>((n >> (8 * i)) & 0xff);
  putU32(out, magic);
  out.append(length, 4);
  putU32(out, recordCrc(length, body));
  out.append(body);
}

// Both runs of encode must give the same bytes: the CRC comes from the first, the written content
// from the second. For the key "ab" and 10 bytes of CBOR the prefix takes 1 + 4 + 2 + 4 = 11
// bytes, the body length is 21 and the record 33. The length check comes before the first call of
// out, so a wrong cborLength throws with nothing written.
void StoreCodec::frameKeyInPieces(std::string_view key, std::size_t cborLength,
                                  const std::function<void(const Pieces& sink)>& encode, const Pieces& out) {
  std::string prefix(1, keyRecord);
  putString(prefix, key);
  putU32(prefix, static_cast<std::uint32_t>(cborLength));
  char length[4];
  const auto n = static_cast<std::uint32_t>(prefix.size() + cborLength);
  for (int i = 0; i < 4; ++i) length[i] = static_cast<char>((n >> (8 * i)) & 0xff);
  std::uint32_t crc = recordCrc(length, prefix);
  std::size_t produced = 0;
  encode([&](std::string_view piece) {
    crc = libdeflate_crc32(crc, piece.data(), piece.size());
    produced += piece.size();
  });
  // A length that lied would frame a record no reader takes back.
  if (produced != cborLength) throw StoreError("a value of " + std::to_string(produced) + " bytes was announced as " +
                                               std::to_string(cborLength));
  std::string head;
  putU32(head, magic);
  head.append(length, 4);
  putU32(head, crc);
  out(head);
  out(prefix);
  encode(out);
}

// The first test guarantees 12 bytes from pos on, which keeps the later subtraction from wrapping.
// With 50 bytes and pos 20, 30 are left, so a length above 18 is refused as incomplete before the
// CRC reads the body.
std::optional<StoreCodec::Framed> StoreCodec::readRecord(std::string_view file, std::size_t pos) {
  if (pos > file.size() || file.size() - pos < recordOverhead) return std::nullopt;
  const char* p = file.data() + pos;
  if (loadU32(p) != magic) return std::nullopt;
  std::uint32_t length = loadU32(p + 4);
  if (file.size() - pos - recordOverhead < length) return std::nullopt;
  std::string_view body = file.substr(pos + recordOverhead, length);
  if (recordCrc(p + 4, body) != loadU32(p + 8)) return std::nullopt;
  return Framed{body, pos + recordOverhead + length};
}

// Starts at pos + 1, so a damaged record at pos is not tried again. The magic may also turn up by
// chance inside a value, so each match must pass the full readRecord() check; a failed one moves
// the search on by a single byte.
std::size_t StoreCodec::findRecord(std::string_view file, std::size_t pos) {
  std::string magicBytes;
  putU32(magicBytes, magic);
  for (std::size_t at = file.find(magicBytes, pos + 1); at != std::string_view::npos;
       at = file.find(magicBytes, at + 1))
    if (readRecord(file, at)) return at;
  return std::string_view::npos;
}

// Always 14 bytes: kind, file kind, a four-byte version and an eight-byte generation.
// parseHeader() reads the fields in this same order.
std::string StoreCodec::headerBody(char fileKind, std::uint64_t generation) {
  std::string b(1, headerRecord);
  b += fileKind;
  putU32(b, formatVersion);
  putU64(b, generation);
  return b;
}

std::string StoreCodec::endBody(std::uint64_t generation, std::uint64_t keyCount) {
  std::string b(1, endRecord);
  putU64(b, generation);
  putU64(b, keyCount);
  return b;
}

std::string StoreCodec::keyBody(std::string_view key, const Json& value) {
  std::string b(1, keyRecord);
  putString(b, key);
  putValue(b, value);
  return b;
}

// Refuses any version but the current one, and any byte after the generation. The generation is
// only handed back; matching it against another file is left to the caller.
std::optional<StoreCodec::Header> StoreCodec::parseHeader(std::string_view body) {
  Cursor c(body);
  std::uint8_t kind = 0, fileKind = 0;
  std::uint32_t version = 0;
  Header h;
  if (!c.u8(kind) || kind != headerRecord || !c.u8(fileKind) || !c.u32(version) || !c.u64(h.generation) ||
      !c.done())
    return std::nullopt;
  if (version != formatVersion || (fileKind != snapshotFile && fileKind != journalFile)) return std::nullopt;
  h.fileKind = static_cast<char>(fileKind);
  return h;
}

// Checks the form only: whether the generation and key count agree with the snapshot is for the
// caller to compare.
std::optional<StoreCodec::End> StoreCodec::parseEnd(std::string_view body) {
  Cursor c(body);
  std::uint8_t kind = 0;
  End e;
  if (!c.u8(kind) || kind != endRecord || !c.u64(e.generation) || !c.u64(e.keyCount) || !c.done())
    return std::nullopt;
  return e;
}

// The CBOR goes in unchecked, with the same length prefix putValue() writes, so parseKey() and
// parseKeyRaw() read both kinds of body alike.
std::string StoreCodec::keyBodyEncoded(std::string_view key, std::string_view cbor) {
  std::string b(1, keyRecord);
  putString(b, key);
  putString(b, cbor);
  return b;
}

// On false key is untouched, but cbor may already have been set. On success cbor points into body
// and lives no longer than its bytes.
bool StoreCodec::parseKeyRaw(std::string_view body, std::string& key, std::string_view& cbor) {
  Cursor c(body);
  std::uint8_t kind = 0;
  std::string_view k;
  if (!c.u8(kind) || kind != keyRecord || !c.bytes(k) || !c.bytes(cbor) || !c.done()) return false;
  key.assign(k);
  return true;
}

// The value is decoded before the check for leftover bytes, so it may have changed even when this
// returns false.
bool StoreCodec::parseKey(std::string_view body, std::string& key, Json& value) {
  Cursor c(body);
  std::uint8_t kind = 0;
  std::string_view k;
  if (!c.u8(kind) || kind != keyRecord || !c.bytes(k) || !c.value(value) || !c.done()) return false;
  key.assign(k);
  return true;
}

void StoreCodec::putSet(std::string& body, std::string_view key, const Json& value) {
  body += static_cast<char>(StoreOp::Kind::set);
  putString(body, key);
  putValue(body, value);
}

void StoreCodec::putRemove(std::string& body, std::string_view key) {
  body += static_cast<char>(StoreOp::Kind::remove);
  putString(body, key);
}

// The code byte stands alone, with no length after it: the next byte is already the next
// operation's code.
void StoreCodec::putClear(std::string& body) { body += static_cast<char>(StoreOp::Kind::clear); }

void StoreCodec::putSetMember(std::string& body, std::string_view key, std::string_view member, const Json& value) {
  body += static_cast<char>(StoreOp::Kind::setMember);
  putString(body, key);
  putString(body, member);
  putValue(body, value);
}

// Writes the same operation code as putSet(), so a reader cannot tell which of the two was used.
// The CBOR must be exactly one item, which is not checked here.
void StoreCodec::putSetEncoded(std::string& body, std::string_view key, std::string_view cbor) {
  body += static_cast<char>(StoreOp::Kind::set);
  putString(body, key);
  putString(body, cbor);
}

void StoreCodec::putSetMemberEncoded(std::string& body, std::string_view key, std::string_view member,
                                     std::string_view cbor) {
  body += static_cast<char>(StoreOp::Kind::setMember);
  putString(body, key);
  putString(body, member);
  putString(body, cbor);
}

void StoreCodec::putEraseMember(std::string& body, std::string_view key, std::string_view member) {
  body += static_cast<char>(StoreOp::Kind::eraseMember);
  putString(body, key);
  putString(body, member);
}

// Operations are added to ops as they are read, so after a false it can hold those before the
// malformed one and the caller must not apply them. A body of just the kind byte is a valid batch
// without operations.
bool StoreCodec::parseBatch(std::string_view body, std::vector<StoreOp>& ops) {
  Cursor c(body);
  std::uint8_t kind = 0;
  if (!c.u8(kind) || kind != batchRecord) return false;
  while (!c.done()) {
    std::uint8_t code = 0;
    if (!c.u8(code)) return false;
    StoreOp op;
    // Any byte may be cast, since the enum has a fixed underlying type; unknown codes end in the
    // default case.
    op.kind = static_cast<StoreOp::Kind>(code);
    std::string_view key, member, cbor;
    // Values in the store's own form stay encoded; anything else the tree
    // reader must take, as before.
    const auto value = [&] {
      if (!c.bytes(cbor)) return false;
      // The item must fill the field exactly. An empty field goes on to parseValue(), which
      // refuses it, so a set operation with an empty encoded always carries its value in the tree.
      if (StoreMembers::itemLength(cbor, LocalStore::maxValueDepth) == cbor.size() && !cbor.empty()) {
        op.encoded = cbor;
        return true;
      }
      return parseValue(cbor, op.value);
    };
    switch (op.kind) {
      case StoreOp::Kind::set:
        if (!c.bytes(key) || !value()) return false;
        break;
      case StoreOp::Kind::remove:
        if (!c.bytes(key)) return false;
        break;
      case StoreOp::Kind::clear:
        break;
      case StoreOp::Kind::setMember:
        if (!c.bytes(key) || !c.bytes(member) || !value()) return false;
        break;
      case StoreOp::Kind::eraseMember:
        if (!c.bytes(key) || !c.bytes(member)) return false;
        break;
      default:
        // An unknown operation has no overall length to skip by, so nothing after it could be read
        // reliably.
        return false;
    }
    op.key = key;
    op.member = member;
    ops.push_back(std::move(op));
  }
  return true;
}

// The encoder appends straight to out, and the length is filled in once it is known. If out held
// 10 bytes and ends at 20, the placeholder is 10 to 13, the CBOR starts at 14 and the length is 6.
void StoreCodec::putValue(std::string& out, const Json& value) {
  std::size_t lengthAt = out.size();
  putU32(out, 0);
  Json::to_cbor(value, nlohmann::detail::output_adapter<char>(out));
  auto n = static_cast<std::uint32_t>(out.size() - lengthAt - 4);
  for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<char>((n >> (8 * i)) & 0xff);
}

// The final true demands that the item use up all the bytes. The tree is built aside and moved
// into out only on success, so a failure leaves out as it was.
bool StoreCodec::parseValue(std::string_view bytes, Json& out) {
  try {
    Json result;
    DepthLimitedSax sax(result);
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &sax, Json::input_format_t::cbor, true)) return false;
    out = std::move(result);
    return true;
  } catch (const std::exception&) {
    // The DOM builder throws for sizes it cannot represent.
    return false;
  }
}

// Walks with its own stack instead of recursion, so a very deep value cannot exhaust the call
// stack while it is being measured. For {"a":[1]} the object is level 1, the array 2 and the
// number 3: true for limit 2, false for limit 3.
bool StoreCodec::deeperThan(const Json& value, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> stack{{&value, 1}};
  while (!stack.empty()) {
    // Copied, not referenced: pop_back() destroys the element and the pushes below may move the
    // others.
    auto [v, depth] = stack.back();
    stack.pop_back();
    if (depth > limit) return true;
    if (v->is_structured())
      for (const auto& child : *v) stack.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace vorn::platform
