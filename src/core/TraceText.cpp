/*
 * Renders a JSON value as log text by its stored type, calling itself for the elements of arrays.
 */
#include "core/TraceText.h"

namespace vorn::core {

std::string traceText(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return "null";
    case nlohmann::json::value_t::string:
      // The text goes out without quotes, so the string "null" and a JSON null read alike.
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
      bool first = true;
      for (const auto& e : value) {
        if (!first) out += ",";
        first = false;
        // Nested arrays leave no brackets: [1,[2,3]] gives 1,2,3, and an empty array gives an
        // empty text.
        out += traceText(e);
      }
      return out;
    }
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::binary:
      return kObjectMarker;
  }
  return kObjectMarker;
}

}  // namespace vorn::core
