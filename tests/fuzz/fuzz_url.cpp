// Addresses and form bodies from outside: Url::parse, urlDecode and
// formDecode take any text. Parse failures must be UrlError and nothing
// else; what parses must survive its own printing; decoding must undo
// encoding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/values/Url.h"

using namespace vorn::platform;

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  try {
    Url u = Url::parse(text);
    // A parsed address prints to one that parses to the same parts.
    Url again = Url::parse(u.toString());
    check(again.scheme == u.scheme && again.host == u.host && again.port == u.port && again.path == u.path &&
          again.query == u.query && again.fragment == u.fragment && again.userinfo == u.userinfo);
    (void)u.origin();
    (void)u.withPathSuffix(".gz").toString();
  } catch (const UrlError&) {
  }
  check(Url::tryParse(text).has_value() == [&] {
    try {
      Url::parse(text);
      return true;
    } catch (const UrlError&) {
      return false;
    }
  }());

  try {
    (void)urlDecode(text);
  } catch (const UrlError&) {
  }
  (void)urlDecode(text, true, true);  // lenient: never throws
  check(urlDecode(urlEncodeComponent(text)) == text);

  auto fields = formDecode(text);
  check(formDecode(formEncode(fields)) == fields);

  (void)insertBeforeQuery(text, ".gz");
  return 0;
}
