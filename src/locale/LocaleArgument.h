#pragma once
// The text form in which an argument fills a "%N" place: texts as they are,
// numbers in the runtime's number form, booleans as "true"/"false", JSON
// values as the runtime would print them (lists joined by commas).

#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/values/NumberFormat.h"

namespace vorn::locale {

std::string argumentText(const nlohmann::json& value);

template <class T>
std::string argumentText(const T& value) {
  using D = std::decay_t<T>;
  if constexpr (std::is_array_v<T>) {
    return std::string(value);
  } else if constexpr (std::is_same_v<D, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    return value ? std::string(value) : std::string("null");
  } else if constexpr (std::is_same_v<D, char>) {
    return std::string(1, value);
  } else if constexpr (std::is_integral_v<D>) {
    // Integers print exactly, also beyond the 53 bits a double holds.
    return std::to_string(value);
  } else if constexpr (std::is_floating_point_v<D>) {
    return platform::formatNumber(static_cast<double>(value));
  } else if constexpr (std::is_same_v<D, nlohmann::json>) {
    // Before the text test: a JSON value converts to a text implicitly.
    return argumentText(static_cast<const nlohmann::json&>(value));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else {
    static_assert(!sizeof(T), "no text form for this argument type");
  }
}

}  // namespace vorn::locale
