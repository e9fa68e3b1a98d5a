#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/text/TextFormat.h"

namespace vorn::platform {

// Characters with their formats: runs cover the text without gaps, in
// order, each with a fully resolved format.
struct FormatRun {
  std::size_t begin;
  std::size_t end;
  TextFormat format;
};

struct StyledText {
  std::u32string text;
  std::vector<FormatRun> runs;

  // Appends characters in a format, merging with the last run when equal.
  void append(std::u32string_view chars, const TextFormat& format);
  // The run holding character i (the last run for i == size()); null when
  // there is no text.
  const FormatRun* runAt(std::size_t i) const;
};

}  // namespace vorn::platform
