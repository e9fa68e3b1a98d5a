#include "platform/values/Json.h"

#include <vector>

namespace vorn::platform {

namespace {

// Bytes of outside text inside a message: control characters and bytes
// outside ASCII are shown as \xNN, so a message never carries raw binary
// (or a terminal's escape sequence) from the document.
std::string printable(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// The library's message as a sentence for the user: without its
// "[json.exception.parse_error.101] parse error at line 1, column 5: syntax
// error while parsing value - " frame, the position at the end.
std::string describe(const Json::exception& e) {
  std::string text = e.what();
  if (text.rfind("[json.exception.", 0) == 0) {
    if (auto close = text.find("] "); close != std::string::npos) text.erase(0, close + 2);
  }
  std::string where;
  if (text.rfind("parse error", 0) == 0) {
    auto colon = text.find(": ");
    if (colon != std::string::npos) {
      std::string head = text.substr(0, colon);  // "parse error at line 1, column 5"
      text.erase(0, colon + 2);
      if (auto at = head.find(" at "); at != std::string::npos) where = head.substr(at);
    }
  }
  if (text.rfind("syntax error while parsing ", 0) == 0) {
    if (auto dash = text.find(" - "); dash != std::string::npos) text.erase(0, dash + 3);
  }
  return "not valid JSON: " + printable(text) + where;
}

// The deepest nesting of a document, counted the way the bounded parse
// promises: the outermost value is at level 0, and every value, member name
// included, lies one level below the array or object that holds it. A
// document nested past the bound is refused on this count alone, before a
// single value is built. The scan is lexical; malformed text is the parser's
// to refuse afterwards.
bool nestedDeeperThan(std::string_view text, int maxDepth) {
  int open = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    switch (c) {
      case '[':
      case '{':
        if (open > maxDepth) return true;
        ++open;
        break;
      case ']':
      case '}':
        if (open > 0) --open;
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case ',':
      case ':':
        break;
      case '"':
        inString = true;
        [[fallthrough]];
      default:
        // The start (or, for numbers and literals, any character) of a value
        // or name at the current level.
        if (open > maxDepth) return true;
        break;
    }
  }
  return false;
}

// The library's parser keeps its own stack of open containers (it never
// recurses), so the bound only has to come before the tree is built.
Json parseUnbounded(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    // Numbers out of range and the like surface as other library exceptions.
    throw JsonError(describe(e));
  }
}

}  // namespace

Json parseJson(std::string_view text, int maxDepth) {
  // Not the library's parse callback: it searches the enclosing container
  // for discarded values at the end of every object, which makes an array of
  // n objects cost n * n.
  if (nestedDeeperThan(text, maxDepth)) throw JsonError("nested deeper than " + std::to_string(maxDepth) + " levels");
  return parseUnbounded(text);
}

bool tryParseJson(std::string_view text, Json& out, std::string* error, int maxDepth) {
  try {
    out = parseJson(text, maxDepth);
    return true;
  } catch (const JsonError& e) {
    if (error) *error = e.what();
    return false;
  }
}

std::string toJsonText(const Json& value, int indent) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vorn::platform
