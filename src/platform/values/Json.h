#pragma once
// JSON values are nlohmann::json throughout the launcher. Parsing outside
// input goes through parseJson so every caller gets the same clear error.

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vorn::platform {

using Json = nlohmann::json;

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How deep parseJson lets outside text nest unless told otherwise. Copying,
// comparing, printing and encoding values recurse, so a value from outside
// must be bounded before anything touches it; at this depth every parsed
// value also fits the local store (see LocalStore::maxValueDepth).
inline constexpr int kMaxJsonDepth = 500;

// Throws JsonError for malformed input, with a sentence for the user:
// "not valid JSON: unexpected end of input; expected string literal at
// line 1, column 12", and JsonError("nested deeper than N levels") past
// maxDepth levels. The outermost value is level 0; a value inside an array
// or object at level N is at level N + 1. Invalid UTF-8 in strings is an
// error, as are trailing characters after the value. Costs time linear in
// the text, and any depth ends in a value or an error.
Json parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// Returns false (and the error's text) instead of throwing.
bool tryParseJson(std::string_view text, Json& out, std::string* error = nullptr, int maxDepth = kMaxJsonDepth);

// Compact text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string toJsonText(const Json& value, int indent = -1);

}  // namespace vorn::platform
