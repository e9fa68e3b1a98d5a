/*
 * Checks the helpers that turn outside text and bytes into values: number formatting, JSON, XML
 * and URL parsing, form encoding and raw inflate. Most tests walk a table of literal inputs with
 * the exact result or error expected. Input that must be refused has to end in the helper's own
 * exception type, and the try variants must report the same refusal without throwing. JSON and XML
 * are also fed very deep nesting, to show that the depth bound stops it before recursion can
 * exhaust the stack. The tests share no state and can run in any order; deflateRaw builds the
 * packed input for the two inflate tests.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/values/Inflate.h"
#include "platform/values/Json.h"
#include "platform/values/NumberFormat.h"
#include "platform/values/Url.h"
#include "platform/values/Xml.h"

using namespace vorn::platform;

TEST(NumberFormat, MatchesTheRuntimeNumberText) {
  struct Case {
    double v;
    const char* text;
  };
  // The texts are those JavaScript gives. Plain digits are used from 0.000001 up to below 1e21,
  // and beyond that an exponent without padding, with a sign even when positive. Negative zero
  // loses its sign, and 0.3 - 0.1 needs 17 digits because the double is not the one nearest to
  // 0.2.
  const Case cases[] = {{0, "0"},          {-0.0, "0"},         {3, "3"},
                        {-42, "-42"},      {0.1, "0.1"},        {1.5, "1.5"},
                        {0.3 - 0.1 + 0, "0.19999999999999998"}, {1e21, "1e+21"},
                        {123456789012, "123456789012"},          {1e-7, "1e-7"},
                        {0.000001, "0.000001"}, {2.5e-8, "2.5e-8"},
                        {std::nan(""), "NaN"}, {std::numeric_limits<double>::infinity(), "Infinity"},
                        {-std::numeric_limits<double>::infinity(), "-Infinity"}};
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.v), c.text) << c.v;
}

TEST(Json, ParsesAndRejectsWithClearErrors) {
  EXPECT_EQ(parseJson(R"({"a":[1,2]})")["a"][1], 2);
  // Sentences for the user, with the position where there is one; never the
  // library's "[json.exception.parse_error.101]" frame, never raw bytes.
  const std::pair<const char*, const char*> cases[] = {
      {"", "not valid JSON: unexpected end of input; expected '[', '{', or a literal at line 1, column 1"},
      {"{\n  \"a\": 1,\n", "not valid JSON: unexpected end of input; expected string literal at line 3, column 1"},
      {"[1,]", "not valid JSON: unexpected ']'; expected '[', '{', or a literal at line 1, column 4"},
      {"{\"a\":1} x", "not valid JSON: "},
      {"\"\xff\x1b[2J\"", "not valid JSON: invalid string: ill-formed UTF-8 byte; last read: '\"\\xff' at line 1, column 2"},
      {"[1e400]", "not valid JSON: number overflow parsing '1e400'"},
  };
  for (const auto& [bad, message] : cases) {
    SCOPED_TRACE(bad);
    try {
      parseJson(bad);
      ADD_FAILURE() << "accepted";
    } catch (const JsonError& e) {
      const std::string what = e.what();
      // rfind with position 0 can match at the very start and nowhere else, so this tests for a
      // prefix. A table entry may therefore stop early, as the one for trailing text does.
      EXPECT_EQ(what.rfind(message, 0), 0u) << what;
      EXPECT_EQ(what.find("json.exception"), std::string::npos) << what;
      // Printable ASCII alone is allowed, so a bad input byte has to appear as escape text, such
      // as the four characters \xff. A raw control byte could otherwise act on the terminal that
      // shows the message.
      for (unsigned char c : what) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << what;
    }
  }
  Json out;
  std::string err;
  EXPECT_FALSE(tryParseJson("nope", out, &err));
  EXPECT_FALSE(err.empty());
}

TEST(Json, BoundedNestingRefusesDeeperDocuments) {
  // The outermost value is level 0: 65 nested arrays pass a bound of 64, 66 do not.
  std::string deep(66, '[');
  deep += std::string(66, ']');
  // The outer array is level 0, the inner one level 1 and the number level 2, just within the
  // bound of 2.
  EXPECT_EQ(parseJson("[[1]]", 2)[0][0], 1);
  try {
    parseJson(deep, 64);
    ADD_FAILURE() << "accepted";
  } catch (const JsonError& e) {
    EXPECT_STREQ(e.what(), "nested deeper than 64 levels");
  }
  // Dropping the first and last of the 132 characters leaves 65 nested arrays, the innermost at
  // level 64.
  EXPECT_EQ(parseJson(deep.substr(1, 130), 64).size(), 1u);
  EXPECT_THROW(parseJson("[1,", 64), JsonError);
  // A value and a member name count one level below their container.
  EXPECT_THROW(parseJson("[[1]]", 1), JsonError);
  EXPECT_EQ(parseJson("[[]]", 1).size(), 1u);
  EXPECT_THROW(parseJson(R"({"a": {}})", 0), JsonError);
  // Brackets inside strings, escaped quotes included, are text.
  EXPECT_EQ(parseJson(R"(["[[[[{{{{", "\"[[[[", {"k]]]": "}}}"}])", 2).size(), 3u);
  // A long flat array is one level, whatever its length.
  std::string flat = "[";
  for (int i = 0; i < 40000; ++i) flat += i ? ",{\"sleep\":0}" : "{\"sleep\":0}";
  EXPECT_EQ(parseJson(flat + "]", 2).size(), 40000u);
}

TEST(Json, OutsideTextIsBoundedByDefaultAtAnyDepth) {
  // Copying or printing a value recurses: what parseJson hands out by
  // default must be shallow enough for both, however deep the text goes.
  for (std::size_t depth : {std::size_t(kMaxJsonDepth) + 2, std::size_t(100000), std::size_t(1000000)}) {
    SCOPED_TRACE(depth);
    const std::string deep = "{\"a\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
    try {
      parseJson(deep);
      ADD_FAILURE() << "accepted";
    } catch (const JsonError& e) {
      EXPECT_STREQ(e.what(), ("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels").c_str());
    }
    Json out;
    std::string why;
    EXPECT_FALSE(tryParseJson(deep, out, &why));
    EXPECT_NE(why.find("nested deeper"), std::string::npos);
  }
  // Right at the bound the value is whole, and copies and prints.
  const std::string edge = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  const Json v = parseJson(edge);
  // The parentheses matter: braces could wrap v in a new array instead of copying it. dump() adds
  // no spaces, so a complete copy prints at exactly the input's length.
  EXPECT_EQ(Json(v).dump().size(), edge.size());
}

TEST(Xml, AnyDepthEndsInADocumentOrAClearError) {
  auto nested = [](std::size_t depth) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "<e>";
    s += "v";
    for (std::size_t i = 0; i < depth; ++i) s += "</e>";
    return s;
  };
  for (std::size_t depth : {std::size_t(kMaxXmlDepth) + 1, std::size_t(300000)}) {
    SCOPED_TRACE(depth);
    try {
      parseXml(nested(depth));
      ADD_FAILURE() << "accepted";
    } catch (const XmlError& e) {
      EXPECT_STREQ(e.what(), ("XML nested deeper than " + std::to_string(kMaxXmlDepth) + " elements").c_str());
    }
  }
  // Here the root element counts as 1, so the bound is the number of nested elements, unlike JSON,
  // where the outermost value is level 0. The temporary document lives to the end of the full
  // expression, long enough for the element taken from it.
  EXPECT_EQ(xmlTextContent(parseXml(nested(kMaxXmlDepth))->document_element()), "v");
  // The text reader itself takes any depth a caller lets through, in
  // document order.
  const std::string deep = "<r>a" + nested(300000) + "<![CDATA[b]]><x/>c</r>";
  // The explicit bound lifts the default. The expected text joins a, the v from the innermost
  // element, the CDATA b and c; the empty x adds nothing.
  EXPECT_EQ(xmlTextContent(parseXml(deep, 1 << 30)->document_element()), "avbc");
  // Reading starts at a and must not climb past it: 1 and 2 lie inside, while 3 and 4 follow it in
  // the document and stay out.
  EXPECT_EQ(xmlTextContent(parseXml("<r><a><b>1</b>2</a><c>3</c>4</r>")->document_element().child("a")), "12");
}

TEST(Xml, ParsesTextContentAndRejectsMalformed) {
  auto doc = parseXml("<version>  1.2.3  </version>");
  // The blanks around the text are kept, so a caller that wants a bare version has to trim it.
  EXPECT_EQ(xmlTextContent(doc->document_element()), "  1.2.3  ");
  auto cfg = parseXml("<config><a>x<![CDATA[y]]></a><test/></config>");
  EXPECT_EQ(xmlTextContent(cfg->document_element().child("a")), "xy");
  EXPECT_TRUE(cfg->document_element().child("test"));
  for (const char* bad : {"", "   ", "<a>", "<a></b>", "not xml", "<a/><b/>"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parseXml(bad), XmlError);
  }
}

TEST(Url, ParsesTheParts) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    int port;  // -1: none
    const char* path;
    const char* query;  // nullptr: none
  };
  // Scheme and host come out in lower case and an IPv6 host without its brackets. A port that is
  // written stays, even the usual 80. "/x?" has a query that is empty, whereas an address without
  // "?" has none, which is why has_value() is compared on its own below.
  const Case cases[] = {
      {"https://w1.vornzone.example/vorn/a.js?time=5", "https", "w1.vornzone.example", -1, "/vorn/a.js", "time=5"},
      {"HTTP://Example.COM:8080", "http", "example.com", 8080, "", nullptr},
      {"http://127.0.0.1:9/x?", "http", "127.0.0.1", 9, "/x", ""},
      {"http://[::1]:80/p", "http", "::1", 80, "/p", nullptr},
      {"app-storage:/rewriterMobile.js", "app-storage", "", -1, "/rewriterMobile.js", nullptr},
      {"file:///tmp/a", "file", "", -1, "/tmp/a", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Url u = Url::parse(c.text);
    EXPECT_EQ(u.scheme, c.scheme);
    EXPECT_EQ(u.host, c.host);
    EXPECT_EQ(u.port.value_or(-1), c.port);
    EXPECT_EQ(u.path, c.path);
    EXPECT_EQ(u.query.has_value(), c.query != nullptr);
    if (c.query) {
      EXPECT_EQ(*u.query, c.query);
    }
  }
}

TEST(Url, RejectsMalformedAddresses) {
  // Among these are a scheme that starts with a digit, a missing host, a port above 65535, a port
  // with a letter, an unclosed bracket, and a space or line break in the address.
  for (const char* bad : {"", "no-scheme", "://x", "1http://x", "http://", "http://h:99999", "http://h:8a",
                          "http://[::1/x", "http://a b/", "http://x\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Url::parse(bad), UrlError);
    EXPECT_FALSE(Url::tryParse(bad).has_value());
  }
}

TEST(Url, ReplacesPathAndAddsSuffixBeforeTheQuery) {
  Url u = Url::parse("http://h:81/vorn/rewriterMobile_4.js?version=7#f");
  EXPECT_EQ(u.withPathSuffix(".gz").toString(), "http://h:81/vorn/rewriterMobile_4.js.gz?version=7#f");
  EXPECT_EQ(u.withPath("/other").toString(), "http://h:81/other?version=7#f");
  EXPECT_EQ(u.origin(), "http://h:81");
  // Works on plain text, so it also takes relative paths, which Url::parse refuses for want of a
  // scheme.
  EXPECT_EQ(insertBeforeQuery("a/b.js?v=1", ".gz"), "a/b.js.gz?v=1");
  EXPECT_EQ(insertBeforeQuery("a/b.js", ".gz"), "a/b.js.gz");
}

TEST(Url, DecodingAndFormEncoding) {
  // Decodes the whole text without splitting it: %26 becomes & next to the & that was already
  // there. Fields have to be split before they are decoded, or the two could not be told apart.
  EXPECT_EQ(urlDecode("A%26DP%3D320&x"), "A&DP=320&x");
  // The second argument turns + into a space, and is off by default. The third, used below, keeps
  // a broken escape as it stands instead of throwing.
  EXPECT_EQ(urlDecode("a+b", true), "a b");
  EXPECT_EQ(urlDecode("a+b"), "a+b");
  EXPECT_THROW(urlDecode("bad%2"), UrlError);
  EXPECT_THROW(urlDecode("bad%zz"), UrlError);
  EXPECT_EQ(urlDecode("bad%zz", false, true), "bad%zz");
  // A space is written as %20, not +, so the result decodes the same with either setting of
  // urlDecode. Repeated names are kept, in order.
  EXPECT_EQ(formEncode({{"file", "gfx/a b.png"}, {"file", "x&y=z"}}), "file=gfx%2Fa%20b.png&file=x%26y%3Dz");
  auto fields = formDecode("file=a&file=b%2Fc&empty=&bare");
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"file", "b/c"}));
  EXPECT_EQ(fields[3].first, "bare");
}

namespace {
// Negative window bits make zlib write bare deflate data without its header and checksum, the form
// the inflateRaw functions read. deflateBound gives the worst-case size for the settings just
// made, so one call with Z_FINISH can write everything, and the buffer is then cut to total_out.
std::vector<std::uint8_t> deflateRaw(const std::string& text) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&zs, text.size()) + 16);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = text.size();
  zs.next_out = out.data();
  zs.avail_out = out.size();
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}
}  // namespace

TEST(Inflate, BothEnginesRoundTripAndReportConsumedBytes) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
  auto packed = deflateRaw(text);
  auto withTrailer = packed;
  // Bytes after the stream must be neither unpacked nor counted: consumed has to be packed.size(),
  // so that a caller can find what follows the data.
  withTrailer.insert(withTrailer.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  for (auto engine : {&inflateRawZlib, &inflateRawLibdeflate}) {
    // The hint is tried as 0 and as the exact size; it must not change the result.
    for (std::size_t hint : {std::size_t(0), text.size()}) {
      auto r = engine(withTrailer, hint, std::size_t(1) << 31);
      EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), text);
      EXPECT_EQ(r.consumed, packed.size());
    }
  }
}

TEST(Inflate, CorruptTruncatedAndOversizedInputFail) {
  auto packed = deflateRaw(std::string(100000, 'z'));
  std::vector<std::uint8_t> truncated(packed.begin(), packed.begin() + packed.size() / 2);
  std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
  for (auto engine : {&inflateRawZlib, &inflateRawLibdeflate}) {
    EXPECT_THROW(engine(truncated, 0, std::size_t(1) << 31), InflateError);
    EXPECT_THROW(engine(garbage, 0, std::size_t(1) << 31), InflateError);
    // The stream is intact but unpacks to 100000 bytes, over the limit of 1000. The limit has to
    // hold even with a hint of 0.
    EXPECT_THROW(engine(packed, 0, 1000), InflateError);
  }
  // Empty input is an error, not an empty result, as even empty data packs to at least one block.
  EXPECT_THROW(inflateRaw({}), InflateError);
}
