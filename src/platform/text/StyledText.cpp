/*
 * Builds text piece by piece together with its format runs, and finds the run covering a
 * character.
 */
#include "platform/text/StyledText.h"

namespace vorn::platform {

void StyledText::append(std::u32string_view chars, const TextFormat& format) {
  if (chars.empty()) return;
  std::size_t b = text.size();
  text.append(chars);
  if (!runs.empty() && runs.back().format == format && runs.back().end == b) {
    runs.back().end = text.size();
    return;
  }
  runs.push_back({b, text.size(), format});
}

const FormatRun* StyledText::runAt(std::size_t i) const {
  if (runs.empty()) return nullptr;
  // Binary search: runs are ordered and contiguous.
  std::size_t lo = 0, hi = runs.size();
  // Keeps runs[lo].begin <= i throughout, so an index at or past the end settles on the last run.
  while (lo + 1 < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (runs[mid].begin <= i)
      lo = mid;
    else
      hi = mid;
  }
  return &runs[lo];
}

}  // namespace vorn::platform
