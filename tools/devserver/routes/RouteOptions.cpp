// The options route groups declare, and the request log's masked fields.
#include <algorithm>
#include <mutex>
#include <set>

#include "../DevServer.h"
#include "platform/values/Url.h"

namespace vorn::devserver {

namespace {
// Registrars in other source files may run in any order during static initialization. A static
// inside the function is built on first use, so the list exists whichever comes first.
std::vector<RouteOption>& options() {
  static std::vector<RouteOption> list;
  return list;
}
std::set<std::string>& masked() {
  static std::set<std::string> names;
  return names;
}
constexpr const char* kMask = "***";
}  // namespace

RouteOptionRegistrar::RouteOptionRegistrar(RouteOption option) { options().push_back(std::move(option)); }
const std::vector<RouteOption>& routeOptions() { return options(); }
bool isRouteOption(const std::string& name) {
  return std::any_of(options().begin(), options().end(), [&](const RouteOption& o) { return o.name == name; });
}

MaskedFieldRegistrar::MaskedFieldRegistrar(std::vector<std::string> names) {
  for (auto& n : names) masked().insert(std::move(n));
}

// The match is exact, including case.
std::string maskedForLog(const std::string& name, const std::string& value) {
  return masked().count(name) ? kMask : value;
}

// Masks values piece by piece and keeps the rest as it came: with "data" masked, "a=1&data=x"
// becomes "a=1&data=***".
std::string maskedQueryForLog(const std::string& query) {
  std::string out;
  std::size_t start = 0;
  // Start may equal the size, so an empty query or a trailing "&" gives one last empty piece, and
  // "a=1&" keeps its ending.
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string piece = query.substr(start, end - start);
    auto eq = piece.find('=');
    if (eq != std::string::npos) {
      // The name as a form decoder reads it, so an encoded name is masked too.
      auto decoded = platform::formDecode(piece.substr(0, eq) + "=");
      std::string name = decoded.empty() ? piece.substr(0, eq) : decoded.front().first;
      // Only the value is replaced; the name is logged in the spelling it was sent with.
      if (masked().count(name)) piece = piece.substr(0, eq + 1) + kMask;
    }
    if (start > 0) out += '&';
    out += piece;
    if (end == query.size()) break;
    start = end + 1;
  }
  return out;
}

}  // namespace vorn::devserver
