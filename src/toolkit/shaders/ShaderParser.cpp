/*
 * Turns hexadecimal text into bytes, and those bytes into a structured shader description. The
 * bytes are a four-byte mark followed by tagged sections, each with a 16-bit tag and a 16-bit
 * length, padded to an even size. Text conversion never fails, since bad pieces become zero words;
 * describe() is the strict step and throws std::invalid_argument on malformed data.
 */
#include "toolkit/shaders/ShaderParser.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace vorn::toolkit {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An empty piece or one with a non-hex character gives 0. Beyond four digits the upper ones shift
// out: 12345 gives 0x2345.
std::uint16_t word(std::string_view piece) {
  if (piece.empty()) return 0;
  std::uint16_t v = 0;
  for (char c : piece) {
    int d = hexDigit(c);
    if (d < 0) return 0;
    v = static_cast<std::uint16_t>((v << 4) | d);
  }
  return v;
}

// Reads big-endian values from one range of the bytes. It points at the vector without owning it,
// so the vector must outlive the reader.
class Reader {
 public:
  Reader(const std::vector<std::uint8_t>& b, std::size_t begin, std::size_t end) : b_(&b), pos_(begin), end_(end) {}
  std::uint16_t u16() {
    need(2);
    std::uint16_t v = std::uint16_t((*b_)[pos_] << 8 | (*b_)[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  double f32() {
    need(4);
    std::uint32_t v = std::uint32_t((*b_)[pos_]) << 24 | std::uint32_t((*b_)[pos_ + 1]) << 16 |
                      std::uint32_t((*b_)[pos_ + 2]) << 8 | (*b_)[pos_ + 3];
    pos_ += 4;
    return std::bit_cast<float>(v);
  }
  std::string text() {
    std::size_t n = u16();
    need(n);
    std::string s(reinterpret_cast<const char*>(b_->data() + pos_), n);
    pos_ += n + (n % 2);  // padded to a whole word
    // The check before the copy covers only the characters. A text of 3 advances by 4, so the
    // padding byte needs its own test.
    if (pos_ > end_) fail("text padding past its section");
    return s;
  }
  std::vector<double> floats(std::size_t n) {
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(f32());
    return v;
  }
  std::size_t pos() const { return pos_; }

 private:
  void need(std::size_t n) const {
    // Compared by subtraction so that a large n cannot overflow; this relies on pos_ never being
    // past end_ when a read starts.
    if (n > end_ - pos_) fail("section runs past its end");
  }
  [[noreturn]] static void fail(const char* what) {
    throw std::invalid_argument(std::string("shader description: ") + what);
  }
  const std::vector<std::uint8_t>* b_;
  std::size_t pos_;
  std::size_t end_;
};

}  // namespace

const ShaderParameterInfo* ShaderDescription::parameter(const std::string& n) const {
  // The first match wins if a name repeats. The pointer refers into the vector, so it lasts only
  // while the description exists and its parameters are not changed.
  for (const auto& p : parameters)
    if (p.name == n) return &p;
  return nullptr;
}

std::vector<std::uint8_t> ShaderParser::getShaderCode(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2 + 2);
  std::size_t start = 0;
  // Runs one step past the text to flush the last piece. Every single whitespace character ends a
  // piece, so two in a row or a trailing one add a zero word, and empty text gives two zero bytes.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !isSpace(text[i])) continue;
    std::uint16_t w = word(text.substr(start, i - start));
    out.push_back(std::uint8_t(w >> 8));
    out.push_back(std::uint8_t(w & 0xFF));
    start = i + 1;
  }
  return out;
}

ShaderDescription ShaderParser::describe(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "VSH1", 4) != 0)
    throw std::invalid_argument("shader description: not a stored program");
  ShaderDescription d;
  Reader top(bytes, 4, bytes.size());
  for (;;) {
    std::uint16_t tag = top.u16();
    std::size_t length = top.u16();
    std::size_t begin = top.pos();
    // The end section is the only normal way out, and its length is read but not checked. Data
    // that stops without it makes the next read throw.
    if (tag == 0) return d;
    if (length > bytes.size() - begin) throw std::invalid_argument("shader description: section runs past the end");
    // Bounded to this section, so a bad inner length cannot read into the next one.
    Reader r(bytes, begin, begin + length);
    switch (tag) {
      case 1:
        d.name = r.text();
        break;
      case 2:
        d.nameSpace = r.text();
        break;
      case 3:
        d.vendor = r.text();
        break;
      case 4:
        d.version = r.u16();
        break;
      case 0x10: {
        ShaderParameterInfo p;
        // The component count comes before the name and sizes all three lists, so n = 4 reads 12
        // floats.
        std::size_t n = r.u16();
        p.name = r.text();
        p.minValue = r.floats(n);
        p.maxValue = r.floats(n);
        p.defaultValue = r.floats(n);
        d.parameters.push_back(std::move(p));
        break;
      }
      default:
        break;  // sections of later versions are skipped
    }
    // The next section follows the whole length, whatever this one used of it.
    std::size_t next = begin + length + (length % 2);
    // An odd section at the very end can pass the earlier length check and still lack its padding
    // byte.
    if (next > bytes.size()) throw std::invalid_argument("shader description: section runs past the end");
    top = Reader(bytes, next, bytes.size());
  }
}

}  // namespace vorn::toolkit
