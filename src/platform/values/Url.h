#pragma once
// A parsed absolute address: scheme, host, port, path, query and fragment.
// Also percent-decoding and form encoding.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::platform {

class UrlError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct Url {
  std::string scheme;     // lower case, without ":"
  bool hasAuthority = false;  // "//" followed the scheme
  std::string userinfo;   // without "@"
  std::string host;       // lower case; IPv6 without brackets
  std::optional<int> port;
  std::string path;       // as written, percent escapes kept
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  // Throws UrlError with a message naming the fault for text that is not an
  // absolute address.
  static Url parse(std::string_view text);
  static std::optional<Url> tryParse(std::string_view text);

  // scheme://host[:port] (no path).
  std::string origin() const;
  std::string toString() const;

  Url withPath(std::string newPath) const;
  // Appends text to the path, before the query: ".../a.js?v=1" + ".gz" gives
  // ".../a.js.gz?v=1".
  Url withPathSuffix(std::string_view suffix) const;
};

// Decodes %XX escapes (and '+' as space when asked). Throws UrlError on a
// malformed escape unless lenient, in which case it is kept as written.
std::string urlDecode(std::string_view text, bool plusAsSpace = false, bool lenient = false);

// Percent-encodes everything except unreserved characters (RFC 3986).
std::string urlEncodeComponent(std::string_view text);

// application/x-www-form-urlencoded; names may repeat ("file=a&file=b").
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);
std::vector<std::pair<std::string, std::string>> formDecode(std::string_view body);

// Inserts text before the query part of an address kept as text
// ("a.js?x" + ".gz" -> "a.js.gz?x"); works for any text, parsed or not.
std::string insertBeforeQuery(std::string_view address, std::string_view suffix);

}  // namespace vorn::platform
