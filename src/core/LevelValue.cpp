/*
 * Turns a JSON number or a decimal text into a whole level, or into nothing when it is out of
 * range or malformed. Integers are checked in their own type, while floats and parsed texts share
 * fromDouble().
 */
#include "core/LevelValue.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vorn::core {

namespace {
constexpr double kMaxLevel = 1e9;

std::optional<int> fromDouble(double v) {
  if (!std::isfinite(v) || std::fabs(v) > kMaxLevel) return std::nullopt;
  // The range check has to come first, as casting a double that int cannot hold is undefined.
  // Truncation goes toward zero: -2.7 gives -2.
  return static_cast<int>(std::trunc(v));
}
}  // namespace

std::optional<int> levelFromValue(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      // Read as unsigned, since a value above the int64 maximum could turn negative in a signed
      // read and pass the check.
      auto u = value.get<std::uint64_t>();
      return u > static_cast<std::uint64_t>(kMaxLevel) ? std::nullopt : std::optional<int>(static_cast<int>(u));
    }
    auto i = value.get<std::int64_t>();
    if (i > kMaxLevel || i < -kMaxLevel) return std::nullopt;
    return static_cast<int>(i);
  }
  if (value.is_number_float()) return fromDouble(value.get<double>());
  if (!value.is_string()) return std::nullopt;

  const std::string& text = value.get_ref<const std::string&>();
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\n' || text[b] == '\r')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\n' || text[e - 1] == '\r')) --e;
  if (b == e) return std::nullopt;
  const std::string core = text.substr(b, e - b);
  // Plain decimal notation only: strtod alone would also take "inf", "nan"
  // and hexadecimal forms.
  for (char c : core)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
      return std::nullopt;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(core.c_str(), &end);
  // errno catches overflow such as "1e999"; the end check catches leftovers such as "1-2", where
  // strtod stops after the 1.
  if (errno != 0 || end != core.c_str() + core.size()) return std::nullopt;
  return fromDouble(v);
}

}  // namespace vorn::core
