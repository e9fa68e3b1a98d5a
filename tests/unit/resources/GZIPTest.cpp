/*
 * Exercises gzip detection and unpacking against members assembled byte by byte, so that single
 * header or trailer fields can be set wrong on purpose. A Member holds the field values, and its
 * build() serialises them around a raw deflate stream from deflateRaw, using zlib directly rather
 * than the code under test. The tests wrap those bytes in a ByteArray, pass them to GZIP::check or
 * GZIP::decompress, and compare the result with the text the member was built from. Failures are
 * expected as GZIPError, or as EndOfDataError when check gets fewer than two bytes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "resources/GZIP.h"

using namespace vorn::resources;
using vorn::platform::ByteArray;
using vorn::platform::EndOfDataError;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes deflateRaw(const std::string& text) {
  z_stream zs{};
  // Negative window bits select raw deflate with no zlib wrapper, because build() supplies the
  // gzip header and trailer itself.
  deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the initialised stream, so this must follow deflateInit2. It leaves
  // enough room for the single Z_FINISH call to complete.
  Bytes out(deflateBound(&zs, text.size()));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

struct Member {
  std::uint8_t id1 = 31, id2 = 139, cm = 8, flags = 0;
  Bytes extra;  // FEXTRA payload
  std::string name, comment;
  std::string text = "gzip member content, repeated content, repeated content";
  bool badTrailer = false;

  // Optional fields must follow the ten fixed bytes in the order extra, name, comment, header CRC,
  // since a reader finds each one only by walking past those before it. FTEXT adds no bytes.
  Bytes build() const {
    Bytes b = {id1, id2, cm, flags, 0x78, 0x56, 0x34, 0x12, 2, 3};
    if (flags & GZIP::FEXTRA) {
      b.push_back(static_cast<std::uint8_t>(extra.size() & 0xFF));
      b.push_back(static_cast<std::uint8_t>(extra.size() >> 8));
      b.insert(b.end(), extra.begin(), extra.end());
    }
    if (flags & GZIP::FNAME) b.insert(b.end(), name.begin(), name.end() + 1);
    if (flags & GZIP::FCOMMENT) b.insert(b.end(), comment.begin(), comment.end() + 1);
    // These two bytes are fixed, not computed from the header, so the FHCRC cases unpack only if
    // the decompressor skips the field without verifying it.
    if (flags & GZIP::FHCRC) b.insert(b.end(), {0xAB, 0xCD});
    Bytes data = deflateRaw(text);
    b.insert(b.end(), data.begin(), data.end());
    std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    if (badTrailer) crc ^= 0xFFFFFFFF;
    std::uint32_t size = static_cast<std::uint32_t>(badTrailer ? text.size() * 1000 : text.size());
    // Both trailer words go out low byte first: the default text has 55 characters, so its size
    // becomes 37 00 00 00 in hex.
    for (std::uint32_t v : {crc, size})
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
  }
};

}  // namespace

TEST(GZIP, CheckReadsTheMagicFromTheStart) {
  struct Case {
    Bytes bytes;
    bool gzip;
  };
  const Case cases[] = {{{31, 139}, true}, {{31, 139, 8, 0}, true}, {{31, 140}, false},
                        {{139, 31}, false}, {{0}, false},            {{'{', '"'}, false}};
  for (const auto& c : cases) {
    ByteArray b(c.bytes);
    // Moving the position to the end shows that check reads from index 0 whatever the current
    // position is.
    b.setPosition(b.length());
    EXPECT_EQ(GZIP::check(b), c.gzip) << testing::PrintToString(c.bytes);
  }
  // Too short to tell: the buffer's own end-of-data error.
  for (const Bytes& shortBytes : {Bytes{}, Bytes{31}}) {
    ByteArray b(shortBytes);
    EXPECT_THROW(GZIP::check(b), EndOfDataError) << shortBytes.size();
  }
}

TEST(GZIP, UnpacksEveryHeaderForm) {
  struct Case {
    const char* what;
    Member m;
  };
  Member plain, named, extra, crc, text, all, empty, trusting;
  named.flags = GZIP::FNAME | GZIP::FCOMMENT;
  named.name = "rewriterMobile_4.js";
  named.comment = "built by the server";
  extra.flags = GZIP::FEXTRA;
  extra.extra = {'A', 'p', 2, 0, 'x', 'y'};  // XLEN 6, little-endian; big-endian would be 1536
  crc.flags = GZIP::FHCRC;
  text.flags = GZIP::FTEXT;
  all = named;
  all.flags |= GZIP::FEXTRA | GZIP::FHCRC | GZIP::FTEXT;
  // A length of 300 is 0x012C, written as 0x2C then 0x01.
  all.extra = Bytes(300, 7);  // XLEN above 255 uses both bytes
  empty.text.clear();
  trusting.badTrailer = true;  // CRC32 and ISIZE are not checked
  const Case cases[] = {{"no flags", plain}, {"FNAME and FCOMMENT", named}, {"FEXTRA", extra},
                        {"FHCRC", crc},       {"FTEXT", text},                {"all flags", all},
                        {"empty content", empty}, {"wrong trailer", trusting}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ByteArray packed(c.m.build());
    ASSERT_TRUE(GZIP::check(packed));
    ByteArray plainBytes = GZIP::decompress(packed);
    EXPECT_EQ(plainBytes.toString(), c.m.text);
    EXPECT_EQ(plainBytes.position(), 0u);
  }
}

TEST(GZIP, FailsWithError2058) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Member m;
  auto with = [](auto change) {
    Member x;
    change(x);
    return x.build();
  };
  Bytes good = m.build();
  Bytes corrupt = good;
  // With no optional fields the header is ten bytes, so index 10 is the first deflate byte; its
  // low three bits hold the final-block flag and the block type.
  corrupt[10] = 0xFF;  // BTYPE 3 does not exist
  // Nine bytes remove the eight-byte trailer and the last byte of the deflate stream.
  Bytes noTrailer(good.begin(), good.end() - 9);
  Bytes unterminated = {31, 139, 8, GZIP::FNAME, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'};
  const Case cases[] = {
      {"wrong first magic byte", with([](Member& x) { x.id1 = 30; })},
      {"wrong second magic byte", with([](Member& x) { x.id2 = 0; })},
      {"method 7", with([](Member& x) { x.cm = 7; })},
      {"bit 5", with([](Member& x) { x.flags = 0x20; })},
      {"bit 6", with([](Member& x) { x.flags = 0x40; })},
      {"bit 7 with FNAME", with([](Member& x) { x.flags = 0x80 | GZIP::FNAME, x.name = "n"; })},
      {"corrupt deflate data", corrupt},
      {"cut before the trailer ends", noTrailer},
      {"a name without its NUL", unterminated},
      {"a header cut short", {31, 139, 8, 0, 0}},
      {"an extra field longer than the data", {31, 139, 8, GZIP::FEXTRA, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF, 1}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ByteArray packed(c.bytes);
    // Catching by hand gives access to the error's ID and message; an exception of another type
    // escapes and fails the test.
    try {
      GZIP::decompress(packed);
      ADD_FAILURE() << "unpacked";
    } catch (const GZIPError& e) {
      EXPECT_EQ(e.errorID(), 2058);
      EXPECT_STREQ(e.what(), "Error #2058: There was an error decompressing the data.");
    }
  }
}

TEST(GZIP, TheContentIsBoundedByTheCallerWhateverTheMemberClaims) {
  // 4 MiB of one letter packs to about 4 kB: a thousand-fold.
  Member bomb;
  bomb.text = std::string(4u << 20, 'a');
  ByteArray packed(bomb.build());
  // Guards the premise: 4194304 bytes of content must pack into at most 4194, otherwise the limit
  // checks below would not involve a thousand-fold expansion.
  ASSERT_LT(packed.length() * 1000, bomb.text.size() + 1);
  EXPECT_THROW(GZIP::decompress(packed, 1u << 20), GZIPError);
  // The limit is inclusive, as content of exactly 4 MiB passes. Reusing the same buffer also
  // requires that the failed call above left it fit to unpack again.
  EXPECT_EQ(GZIP::decompress(packed, 4u << 20).length(), 4u << 20);

  // A trailer that claims a thousand times the content (badTrailer) sizes
  // nothing: the bound holds and the true content comes out.
  Member liar;
  liar.badTrailer = true;
  ByteArray lying(liar.build());
  EXPECT_EQ(GZIP::decompress(lying, 1024).toString(), liar.text);
  // One byte under the real 55 must fail, so the limit is measured against the actual output and
  // not the claimed 55000.
  EXPECT_THROW(GZIP::decompress(lying, liar.text.size() - 1), GZIPError);
}
