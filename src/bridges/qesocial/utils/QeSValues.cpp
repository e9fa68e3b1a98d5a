/*
 * Converts loosely typed JSON values into the fields of the bridge's records and prints records as
 * log lines. The read methods share one path: find picks out the value, a to-method converts it,
 * and the fallback is used only when find returns nothing. decode and encode wrap the platform's
 * JSON functions, so the nesting bound and the error text are set in one place.
 */
#include "bridges/qesocial/utils/QeSValues.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/values/Json.h"
#include "platform/values/NumberFormat.h"

namespace vorn::bridges::qesocial {

using nlohmann::json;

// Missing, null and "not an object at all" give the same nullptr, so a record read from a list or
// a number simply keeps its defaults. The pointer leads into obj and must not outlive it.
const json* QeSValues::find(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string QeSValues::toText(const json& v) {
  switch (v.type()) {
    case json::value_t::string:
      return v.get_ref<const std::string&>();
    case json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
      return std::to_string(v.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return std::to_string(v.get<std::uint64_t>());
    case json::value_t::number_float:
      return platform::formatNumber(v.get<double>());
    // The read methods never get here, since find has already dropped null; this case serves
    // direct callers.
    case json::value_t::null:
      return "null";
    default:
      return encode(v);
  }
}

double QeSValues::toNumber(const json& v) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  switch (v.type()) {
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return v.get<double>();
    case json::value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    case json::value_t::null:
      return 0;
    case json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      // Blanks are trimmed first because the character check below would reject them: " 12.5 "
      // gives 12.5, while "1 2" gives NaN.
      std::size_t b = 0, e = s.size();
      while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
      while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
      if (b == e) return 0;
      std::string t = s.substr(b, e - b);
      // Only decimal forms: strtod would also take hex, "inf" and "nan".
      for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
          return nan;
      errno = 0;
      char* end = nullptr;
      double d = std::strtod(t.c_str(), &end);
      // The character check lets malformed mixes through, and this catches them: for "1-2" strtod
      // stops after the 1, so the result is NaN and not 1.
      if (end != t.c_str() + t.size()) return nan;
      return d;
    }
    default:
      return nan;
  }
}

std::int32_t QeSValues::toInt(const json& v) {
  // Integers skip the detour through double, which would round large ones before the wrap. Only
  // the low 32 bits stay: 4294967297 becomes 1.
  if (v.is_number_integer()) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.get<std::int64_t>()));
  if (v.is_number_unsigned()) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.get<std::uint64_t>()));
  double d = toNumber(v);
  // Converting NaN or an infinity to an integer type is undefined in C++, so both leave here. A
  // text such as "abc" arrives as NaN and gives 0.
  if (!std::isfinite(d)) return 0;
  // fmod keeps the sign, so a negative remainder is moved up into the unsigned range before the
  // cast. -1.5 is cut to -1, becomes 4294967295 and ends as -1; 3000000000.0 ends as -1294967296.
  double m = std::fmod(std::trunc(d), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(m));
}

bool QeSValues::toBoolean(const json& v) {
  switch (v.type()) {
    case json::value_t::boolean:
      return v.get<bool>();
    case json::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      // The comparison is exact, so the texts "0" and "False" count as true.
      return !s.empty() && s != "false";
    }
    case json::value_t::null:
      return false;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: {
      double d = v.get<double>();
      return d != 0 && !std::isnan(d);
    }
    default:
      return true;
  }
}

// The fallback stands in for an absent value, not for an odd one: an empty text that is present is
// returned as it is.
std::optional<std::string> QeSValues::readText(const json& obj, const char* key, std::optional<std::string> fallback) {
  const json* v = find(obj, key);
  return v ? std::optional<std::string>(toText(*v)) : fallback;
}

// A value that cannot be converted gives toInt's 0 and not the fallback.
std::int32_t QeSValues::readInt(const json& obj, const char* key, std::int32_t fallback) {
  const json* v = find(obj, key);
  return v ? toInt(*v) : fallback;
}

double QeSValues::readNumber(const json& obj, const char* key, double fallback) {
  const json* v = find(obj, key);
  return v ? toNumber(*v) : fallback;
}

bool QeSValues::readBoolean(const json& obj, const char* key, bool fallback) {
  const json* v = find(obj, key);
  return v ? toBoolean(*v) : fallback;
}

json QeSValues::decode(std::string_view text) {
  try {
    return platform::parseJson(text, kMaxNesting);
  } catch (const platform::JsonError& e) {
    // The parser quotes what it last read, and the text may hold a token:
    // only the position goes on.
    std::string what = e.what();
    // Keeps the message up to its first colon, so "position 5: bad x" would leave "position 5".
    // The type is still JsonError, so callers need only one handler.
    throw platform::JsonError("the social extension sent text that is not JSON (" + what.substr(0, what.find(':')) + ")");
  }
}

std::string QeSValues::encode(const json& v) { return platform::toJsonText(v); }

json QeSValues::textOrNull(const std::optional<std::string>& v) { return v ? json(*v) : json(); }

// The separator goes before each entry except the first, so str() can close the line without
// removing a trailing one.
QeSLine& QeSLine::addRaw(const char* name, const std::string& value) {
  if (!first_) text_ += "; ";
  first_ = false;
  text_ += name;
  text_ += " = ";
  text_ += value;
  return *this;
}

QeSLine& QeSLine::add(const char* name, const std::optional<std::string>& value) {
  return addRaw(name, value ? *value : std::string("null"));
}

QeSLine& QeSLine::add(const char* name, std::int32_t value) { return addRaw(name, std::to_string(value)); }

QeSLine& QeSLine::add(const char* name, double value) { return addRaw(name, platform::formatNumber(value)); }

// Literals do not land here only because the header has an overload for const char*; without it
// C++ would prefer turning the pointer into a bool over building an optional text.
QeSLine& QeSLine::add(const char* name, bool value) { return addRaw(name, value ? "true" : "false"); }

}  // namespace vorn::bridges::qesocial
