/*
 * Prints a double by taking its shortest round-trip digits and decimal exponent from to_chars,
 * then placing the point or an exponent itself.
 */
#include "platform/values/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vorn::platform {

std::string formatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Negative zero lands here too and loses its sign.
  if (value == 0) return "0";

  std::string sign = value < 0 ? "-" : "";
  double mag = std::fabs(value);

  // Shortest round-trip digits in scientific form: d.ddde±x
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  auto e = sci.find('e');
  std::string mant = sci.substr(0, e);
  int exp10 = std::atoi(sci.c_str() + e + 1);
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  int k = static_cast<int>(digits.size());
  // 1500 gives 1.5e+03: digits "15", k = 2, n = 4, so two zeros follow.
  int n = exp10 + 1;  // position of the decimal point relative to the digits
  std::string out;
  if (k <= n && n <= 21) {
    out = digits + std::string(n - k, '0');
  } else if (0 < n && n <= 21) {
    out = digits.substr(0, n) + "." + digits.substr(n);
  } else if (-6 < n && n <= 0) {
    // 0.00015 has digits "15" and n = -3, hence three zeros after the point.
    out = "0." + std::string(-n, '0') + digits;
  } else {
    // Reached from 1e21 (n = 22) upwards and below 1e-6: 1e-7 has n = -6 and prints as "1e-7".
    out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    int x = n - 1;
    out += std::string("e") + (x >= 0 ? "+" : "-") + std::to_string(std::abs(x));
  }
  return sign + out;
}

}  // namespace vorn::platform
