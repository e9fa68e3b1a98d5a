/*
 * Prints a JSON value as text, calling itself for lists. Nested lists run together without
 * brackets, so [1,[2,3]] gives "1,2,3".
 */
#include "locale/LocaleArgument.h"

namespace vorn::locale {

namespace {

// Lists from outside input can nest deeper than the stack should go.
constexpr int kMaxDepth = 64;

std::string jsonText(const nlohmann::json& value, int depth) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return value.get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return platform::formatNumber(value.get<double>());
    case nlohmann::json::value_t::array: {
      std::string out;
      for (std::size_t i = 0; i < value.size(); ++i) {
        // The comma is written before the null test, so an empty place stays visible: [1,null,2]
        // gives "1,,2".
        if (i) out += ",";
        // The runtime prints a null inside a list as nothing.
        if (value[i].is_null()) continue;
        // The outermost list has depth 0. In a list at depth 64 each element that is not null,
        // even a plain number, becomes "...", which ends the recursion.
        out += depth < kMaxDepth ? jsonText(value[i], depth + 1) : std::string("...");
      }
      return out;
    }
    case nlohmann::json::value_t::null:
    // Only a null outside a list gets here; inside one it was skipped above.
    case nlohmann::json::value_t::discarded:
      return "null";
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::binary:
      break;
  }
  return "[object Object]";
}

}  // namespace

std::string argumentText(const nlohmann::json& value) { return jsonText(value, 0); }

}  // namespace vorn::locale
