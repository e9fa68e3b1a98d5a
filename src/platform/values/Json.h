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

// Throws JsonError for malformed input, with a sentence for the user:
// "not valid JSON: unexpected end of input; expected string literal at
// line 1, column 12". Invalid UTF-8 in strings is an error, as are trailing
// characters after the value.
Json parseJson(std::string_view text);

// The same with a bound on nesting: copying and printing values recurse, so
// outside files that may be hostile are refused past maxDepth levels with
// JsonError("nested deeper than N levels"). The outermost value is level 0;
// a value inside an array or object at level N is at level N + 1. Costs
// time linear in the text, like the unbounded parse.
Json parseJson(std::string_view text, int maxDepth);

// Returns a discarded value instead of throwing.
bool tryParseJson(std::string_view text, Json& out, std::string* error = nullptr);

// Compact text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string toJsonText(const Json& value, int indent = -1);

}  // namespace vorn::platform
