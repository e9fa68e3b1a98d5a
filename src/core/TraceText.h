/*
 * Picks the text form of a value at compile time: one chain of if constexpr tests runs from
 * specific types to general ones, and the first match decides. Optionals, pointers and containers
 * call traceText() again on what they hold, while JSON values go to the overload that is not a
 * template.
 */
#pragma once
// How values of any type read in the diagnostic log: texts as they are,
// numbers in the runtime's number form, lists as their elements joined by
// commas, null as "null", objects through their own toString() when they
// have one and otherwise as a generic marker.

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/values/NumberFormat.h"

namespace vorn::core {

inline constexpr const char* kObjectMarker = "[object Object]";

// Chosen over the template for a json argument. Other types match the template exactly, which
// beats a conversion to json.
std::string traceText(const nlohmann::json& value);

template <class T>
std::string traceText(const T& value);

namespace detail {
// Tested on a const reference, so a toString() that is not const does not count.
template <class T>
concept HasToString = requires(const T& v) {
  { v.toString() } -> std::convertible_to<std::string>;
};
template <class T>
concept HasWhat = requires(const T& v) {
  { v.what() } -> std::convertible_to<const char*>;
};
// Strings and json values meet this too, so the chain has to test for them earlier.
template <class T>
concept Iterable = requires(const T& v) {
  v.begin();
  v.end();
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSmartPtr : std::false_type {};
template <class T>
struct IsSmartPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsSmartPtr<std::unique_ptr<T>> : std::true_type {};
}  // namespace detail

template <class T>
std::string traceText(const T& value) {
  using D = std::decay_t<T>;
  // A string literal arrives here as an array, because the parameter is a reference; the copy ends
  // at the first null character.
  if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
    return std::string(value);
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
    return std::string(value);
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    return value ? std::string(value) : std::string("null");
  } else if constexpr (std::is_same_v<D, bool>) {
    // bool and char are arithmetic types as well, so both must come before the number branch.
    return value ? "true" : "false";
  } else if constexpr (std::is_same_v<D, char>) {
    return std::string(1, value);
  } else if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D>) {
    // Integers pass through double, which is exact up to 2^53. Enums show their underlying number.
    return platform::formatNumber(static_cast<double>(value));
  } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
    return "null";
  } else if constexpr (std::is_same_v<D, nlohmann::json>) {
    return traceText(static_cast<const nlohmann::json&>(value));
  } else if constexpr (std::is_same_v<D, std::exception_ptr>) {
    if (!value) return "null";
    try {
      // Rethrowing is the way to reach the exception behind the pointer; whatever does not derive
      // from std::exception gives plain "Error".
      std::rethrow_exception(value);
    } catch (const std::exception& e) {
      return std::string("Error: ") + e.what();
    } catch (...) {
      return "Error";
    }
  } else if constexpr (detail::IsOptional<D>::value) {
    return value ? traceText(*value) : std::string("null");
  } else if constexpr (detail::IsSmartPtr<D>::value) {
    return value ? traceText(*value) : std::string("null");
  } else if constexpr (std::is_pointer_v<D>) {
    // Character pointers were taken above; here they would show just their first character.
    return value ? traceText(*value) : std::string("null");
  } else if constexpr (detail::HasToString<D>) {
    // Tested before what() and iteration, so a type's own text wins when it offers several.
    return std::string(value.toString());
  } else if constexpr (detail::HasWhat<D>) {
    return std::string("Error: ") + value.what();
  } else if constexpr (detail::Iterable<D>) {
    // A vector of "a" and "b" gives a,b; an empty container gives an empty text.
    std::string out;
    bool first = true;
    for (const auto& e : value) {
      if (!first) out += ",";
      first = false;
      out += traceText(e);
    }
    return out;
  } else {
    return kObjectMarker;
  }
}

}  // namespace vorn::core
