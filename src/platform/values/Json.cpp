#include "platform/values/Json.h"

#include <optional>

namespace vorn::platform {

namespace {

// The library's own DOM builder behind a depth count: it stops the parse at
// the first value below maxDepth enclosing containers, before anything can
// build a tree that later recursion would choke on.
class BoundedDom {
 public:
  BoundedDom(Json& root, int maxDepth) : dom_(root, false), maxDepth_(maxDepth) {}

  bool null() { return fits() && dom_.null(); }
  bool boolean(bool v) { return fits() && dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return fits() && dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return fits() && dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const std::string& s) { return fits() && dom_.number_float(v, s); }
  bool string(std::string& v) { return fits() && dom_.string(v); }
  bool binary(Json::binary_t& v) { return fits() && dom_.binary(v); }
  bool start_object(std::size_t n) { return fits() && (++open_, dom_.start_object(n)); }
  bool key(std::string& v) { return dom_.key(v); }
  bool end_object() { return --open_, dom_.end_object(); }
  bool start_array(std::size_t n) { return fits() && (++open_, dom_.start_array(n)); }
  bool end_array() { return --open_, dom_.end_array(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
    // Numbers out of range and the like are no syntax error at a place.
    if (dynamic_cast<const Json::parse_error*>(&e))
      error_ = "invalid JSON at byte " + std::to_string(position) + ": " + e.what();
    else
      error_ = std::string("invalid JSON: ") + e.what();
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  const std::optional<std::string>& error() const { return error_; }

 private:
  bool fits() {
    if (open_ > maxDepth_) tooDeep_ = true;
    return !tooDeep_;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  int maxDepth_;
  int open_ = 0;
  bool tooDeep_ = false;
  std::optional<std::string> error_;
};

}  // namespace

Json parseJson(std::string_view text, int maxDepth) {
  Json value;
  BoundedDom sax(value, maxDepth);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &sax, Json::input_format_t::json, true);
  } catch (const Json::exception& e) {
    // Sizes and numbers the DOM cannot hold surface as other library errors.
    throw JsonError(std::string("invalid JSON: ") + e.what());
  }
  if (sax.tooDeep()) throw JsonError("nested deeper than " + std::to_string(maxDepth) + " levels");
  if (sax.error()) throw JsonError(*sax.error());
  if (!ok) throw JsonError("invalid JSON");
  return value;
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
