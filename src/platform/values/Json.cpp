#include "platform/values/Json.h"

namespace vorn::platform {

Json parseJson(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    throw JsonError("invalid JSON at byte " + std::to_string(e.byte) + ": " + e.what());
  } catch (const Json::exception& e) {
    // Numbers out of range and the like surface as other library exceptions.
    throw JsonError(std::string("invalid JSON: ") + e.what());
  }
}

Json parseJson(std::string_view text, int maxDepth) {
  bool tooDeep = false;
  auto limit = [&tooDeep, maxDepth](int depth, Json::parse_event_t, Json&) {
    if (depth > maxDepth) tooDeep = true;
    return !tooDeep;
  };
  Json value;
  try {
    value = Json::parse(text.begin(), text.end(), limit);
  } catch (const Json::parse_error& e) {
    throw JsonError("invalid JSON at byte " + std::to_string(e.byte) + ": " + e.what());
  } catch (const Json::exception& e) {
    throw JsonError(std::string("invalid JSON: ") + e.what());
  }
  if (tooDeep) throw JsonError("nested deeper than " + std::to_string(maxDepth) + " levels");
  return value;
}

bool tryParseJson(std::string_view text, Json& out, std::string* error) {
  try {
    out = parseJson(text);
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
