/*
 * Turns the --fault texts into one settings struct, and that struct into a readable line. parse
 * splits each text at its first colon, checks the value and fills the matching field; conflicts
 * are judged once all texts are read. Bad values throw, so a caller gets complete settings or
 * none.
 */
#include "BundleFaults.h"

#include <charconv>

namespace vorn::devserver {

namespace {

std::uint64_t number(const std::string& faultText, const std::string& text) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first non-digit and takes no sign for an unsigned type, so "12x" is
  // caught by end, and "-1" or a number too large for 64 bits by ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument("--fault " + faultText + ": '" + text + "' is not a whole number");
  return v;
}

}  // namespace

BundleFaults BundleFaults::parse(const std::vector<std::string>& values) {
  BundleFaults f;
  int ends = 0;
  for (const auto& faultText : values) {
    auto colon = faultText.find(':');
    std::string kind = faultText.substr(0, colon);
    std::string arg = colon == std::string::npos ? std::string() : faultText.substr(colon + 1);
    auto needArg = [&] {
      // Only a missing colon is caught here; "cut:" passes with an empty value, which number then
      // refuses.
      if (colon == std::string::npos) throw std::invalid_argument("--fault " + faultText + " needs a value (" + kind + ":N)");
    };
    if (kind == "delay") {
      needArg();
      f.delayMs = static_cast<std::int64_t>(number(faultText, arg));
    } else if (kind == "drip") {
      needArg();
      f.dripBytesPerSecond = number(faultText, arg);
      // Zero in this field means no limit, so drip:0 would silently switch the fault off.
      if (f.dripBytesPerSecond == 0) throw std::invalid_argument("--fault " + faultText + ": needs at least 1 byte per second");
    } else if (kind == "cut" || kind == "stall" || kind == "reset") {
      needArg();
      f.endAfter = number(faultText, arg);
      f.end = kind == "cut" ? End::Cut : kind == "stall" ? End::Stall : End::Reset;
      // Counted per text, not per kind, so two cut values are refused as well.
      ++ends;
    } else if (kind == "garbage") {
      if (colon != std::string::npos) throw std::invalid_argument("--fault garbage takes no value");
      f.garbage = true;
    } else if (kind == "status") {
      needArg();
      auto code = number(faultText, arg);
      if (code < 100 || code > 599) throw std::invalid_argument("--fault " + faultText + ": not an HTTP status");
      f.status = static_cast<int>(code);
      ++ends;
    }
  }
  if (ends > 1) throw std::invalid_argument("--fault: cut, stall, reset and status exclude each other");
  return f;
}

std::string BundleFaults::describe() const {
  std::string out;
  auto add = [&](const std::string& s) { out += (out.empty() ? "" : ", ") + s; };
  if (delayMs) add("delay " + std::to_string(delayMs) + " ms");
  if (dripBytesPerSecond) add("drip " + std::to_string(dripBytesPerSecond) + " B/s");
  if (garbage) add("garbage body");
  if (status) add("status " + std::to_string(status));
  // The mode is tested rather than endAfter, so cut:0 still shows as "cut after 0 B".
  switch (end) {
    case End::Cut: add("cut after " + std::to_string(endAfter) + " B"); break;
    case End::Stall: add("stall after " + std::to_string(endAfter) + " B"); break;
    case End::Reset: add("reset after " + std::to_string(endAfter) + " B"); break;
    case End::Complete: break;
  }
  return out.empty() ? "none" : out;
}

}  // namespace vorn::devserver
