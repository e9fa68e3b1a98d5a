/*
 * Splits an absolute address into its parts, joins them again, and converts text to and from
 * percent escapes and form bodies. Parsing narrows a view of the caller's text step by step:
 * scheme off the front, fragment and query off the back, then the authority, and what remains is
 * the path. Scheme and host are lower-cased but no escape is decoded, so a caller wanting decoded
 * text passes a part through urlDecode. The encoders share one test for the characters kept as
 * they are, which lets formEncode work out its length before writing.
 */
#include "platform/values/Url.h"

#include <algorithm>
#include <cctype>

namespace vorn::platform {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7F can be as plain char.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Returns -1 for anything but a hex digit; urlDecode uses that to spot a broken escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool validScheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

}  // namespace

Url Url::parse(std::string_view text) {
  if (text.empty()) throw UrlError("invalid URL: empty text");
  // Read as unsigned, bytes above 0x7F pass, so raw UTF-8 is accepted; as signed char they would
  // be negative and count as control characters.
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7f) throw UrlError("invalid URL \"" + std::string(text) + "\": contains a space or control character");

  Url u;
  auto colon = text.find(':');
  // The first colon ends the scheme, so "/a:b" is refused ("/a" is no scheme), while "host:80/x"
  // parses with scheme "host" and path "80/x".
  if (colon == std::string_view::npos || !validScheme(text.substr(0, colon)))
    throw UrlError("invalid URL \"" + std::string(text) + "\": no scheme");
  u.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  auto hashPos = rest.find('#');
  if (hashPos != std::string_view::npos) {
    u.fragment = std::string(rest.substr(hashPos + 1));
    rest = rest.substr(0, hashPos);
  }
  auto qPos = rest.find('?');
  if (qPos != std::string_view::npos) {
    u.query = std::string(rest.substr(qPos + 1));
    rest = rest.substr(0, qPos);
  }

  if (rest.substr(0, 2) == "//") {
    u.hasAuthority = true;
    rest = rest.substr(2);
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    u.path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
    // Userinfo must come off before the port is looked for, since it may hold a colon itself. The
    // last '@' divides: "a@b@h" gives userinfo "a@b" and host "h".
    auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
      u.userinfo = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    std::string_view hostPart = authority;
    std::string_view portPart;
    bool hasPort = false;
    // A bracketed host is handled apart because its own colons would pass for a port separator. In
    // "[::1]:80" the bracket closes at 4, the host is "::1" and the port text "80".
    if (!authority.empty() && authority[0] == '[') {
      auto close = authority.find(']');
      if (close == std::string_view::npos) throw UrlError("invalid URL \"" + std::string(text) + "\": unclosed IPv6 address");
      hostPart = authority.substr(1, close - 1);
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') throw UrlError("invalid URL \"" + std::string(text) + "\": junk after IPv6 address");
        portPart = after.substr(1);
        hasPort = true;
      }
    } else {
      auto pc = authority.rfind(':');
      if (pc != std::string_view::npos) {
        hostPart = authority.substr(0, pc);
        portPart = authority.substr(pc + 1);
        hasPort = true;
      }
    }
    if (hasPort && !portPart.empty()) {
      // At most five digits reach std::stoi, so it gets 99999 at the highest and cannot overflow;
      // the range check then refuses whatever is above 65535.
      if (portPart.size() > 5 || !std::all_of(portPart.begin(), portPart.end(), [](unsigned char c) { return std::isdigit(c); }))
        throw UrlError("invalid URL \"" + std::string(text) + "\": bad port \"" + std::string(portPart) + "\"");
      int p = std::stoi(std::string(portPart));
      if (p > 65535) throw UrlError("invalid URL \"" + std::string(text) + "\": port out of range");
      u.port = p;
    }
    u.host = lower(hostPart);
    if (u.host.empty() && u.scheme != "file") throw UrlError("invalid URL \"" + std::string(text) + "\": no host");
  } else {
    // Without "//" the whole remainder is the path, as in "mailto:x", and host and port stay
    // unset.
    u.path = std::string(rest);
  }
  return u;
}

std::optional<Url> Url::tryParse(std::string_view text) {
  // Only UrlError becomes nullopt; other exceptions, such as a failed allocation, still reach the
  // caller.
  try {
    return parse(text);
  } catch (const UrlError&) {
    return std::nullopt;
  }
}

std::string Url::origin() const {
  std::string s = scheme + ":";
  if (hasAuthority) {
    s += "//";
    if (!userinfo.empty()) s += userinfo + "@";
    // Parsing stripped the brackets from an IPv6 host; a colon in the host is the sign to put them
    // back, or its last group would read as a port.
    s += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port) s += ":" + std::to_string(*port);
  }
  return s;
}

std::string Url::toString() const {
  std::string s = origin() + path;
  if (query) s += "?" + *query;
  if (fragment) s += "#" + *fragment;
  return s;
}

Url Url::withPath(std::string newPath) const {
  Url u = *this;
  u.path = std::move(newPath);
  return u;
}

Url Url::withPathSuffix(std::string_view suffix) const {
  Url u = *this;
  u.path += suffix;
  return u;
}

std::string urlDecode(std::string_view text, bool plusAsSpace, bool lenient) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // A digit past the end counts as invalid, so "%4" at the end of the text is malformed
      // instead of being read out of bounds.
      int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        if (!lenient) throw UrlError("malformed percent escape at offset " + std::to_string(i));
        // Only the '%' is copied; the characters after it go through the loop as usual, so "%zz"
        // comes out unchanged.
        out += c;
        continue;
      }
      // "%41" gives 4 * 16 + 1 = 65, which is 'A'. The index moves by two here and once more in
      // the loop header.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusAsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

bool keptAsIs(unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~'; }

std::size_t encodedLength(std::string_view text) {
  std::size_t n = 0;
  // One byte or three must match what appendEncoded writes, or the reservation in formEncode is
  // off.
  for (unsigned char c : text) n += keptAsIs(c) ? 1 : 3;
  return n;
}

void appendEncoded(std::string& out, std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (keptAsIs(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half first: '/' is 0x2F and becomes "%2F".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

}  // namespace

std::string urlEncodeComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  appendEncoded(out, text);
  return out;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  // Measured first: the body of an update's request is megabytes, and a
  // string doubling its way there holds the old copy and the new at once.
  std::size_t length = fields.empty() ? 0 : fields.size() * 2 - 1;
  // Each field has an '=' and all but the first an '&', hence 2n - 1. For {a, "b c"} and {d, ""}
  // that is 3 + 1 + 5 + 1 + 0 = 10, the length of "a=b%20c&d=".
  for (const auto& [name, value] : fields) length += encodedLength(name) + encodedLength(value);
  std::string out;
  out.reserve(length);
  for (const auto& [name, value] : fields) {
    // Every field writes at least its '=', so out is empty only before the first one, even when
    // names and values are empty.
    if (!out.empty()) out += '&';
    appendEncoded(out, name);
    out += '=';
    appendEncoded(out, value);
  }
  return out;
}

// Decoding is lenient, so a malformed escape never throws. Empty pieces are skipped and a name
// without '=' gets an empty value: "a=1&&b" gives {a, 1} and {b, ""}.
std::vector<std::pair<std::string, std::string>> formDecode(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  // After a trailing '&' pos equals the size, where substr is still valid and yields an empty
  // piece; the missing '&' then ends the loop.
  while (pos <= body.size()) {
    auto amp = body.find('&', pos);
    std::string_view part = body.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
    if (!part.empty()) {
      auto eq = part.find('=');
      std::string name = urlDecode(part.substr(0, eq), true, true);
      std::string value = eq == std::string_view::npos ? "" : urlDecode(part.substr(eq + 1), true, true);
      out.emplace_back(std::move(name), std::move(value));
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return out;
}

std::string insertBeforeQuery(std::string_view address, std::string_view suffix) {
  // A fragment stops the search too: "a.js#top" with ".gz" becomes "a.js.gz#top". With neither
  // mark, the suffix lands at the end.
  auto q = address.find_first_of("?#");
  std::string out(address.substr(0, q));
  out += suffix;
  if (q != std::string_view::npos) out += address.substr(q);
  return out;
}

}  // namespace vorn::platform
