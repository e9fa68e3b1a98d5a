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

// Throws JsonError("invalid JSON at byte N: ...") for malformed input and
// JsonError("nested deeper than N levels") past maxDepth levels (the
// outermost value is level 0). Invalid UTF-8 in strings is an error, as are
// trailing characters after the value. The parse itself never recurses, so
// any depth ends in a value or that error.
Json parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// Returns false (and the error's text) instead of throwing.
bool tryParseJson(std::string_view text, Json& out, std::string* error = nullptr, int maxDepth = kMaxJsonDepth);

// Compact text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string toJsonText(const Json& value, int indent = -1);

}  // namespace vorn::platform
