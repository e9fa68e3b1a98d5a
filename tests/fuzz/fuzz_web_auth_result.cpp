// The address of the web sign-in's last page, as the page sets it: any
// text. Only an address without "?" may be refused, and only with
// std::invalid_argument; every field name and value is a piece of the
// query, never containing its separators.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "signin/WebAuthView.h"

namespace {
void check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string address(reinterpret_cast<const char*>(data), size);
  const auto q = address.find('?');
  nlohmann::json fields;
  try {
    fields = vorn::signin::WebAuthView::parseResult(address);
  } catch (const std::invalid_argument&) {
    check(q == std::string::npos);
    return 0;
  }
  check(q != std::string::npos && fields.is_object());
  const std::string query = address.substr(q + 1);
  for (const auto& [name, value] : fields.items()) {
    check(name.find_first_of("&?") == std::string::npos && name.find('=') == std::string::npos);
    check(query.find(name) != std::string::npos);
    check(value.is_null() || value.is_string());
    if (value.is_string()) {
      const auto& v = value.get_ref<const std::string&>();
      check(v.find_first_of("&?=") == std::string::npos && query.find(v) != std::string::npos);
    }
  }
  check(vorn::signin::WebAuthView::withoutQuery(address) == address.substr(0, q));
  return 0;
}
