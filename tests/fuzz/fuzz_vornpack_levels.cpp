// vornpack's --levels file: it either fails with LevelsFileError or gives
// lists whose selection only ever holds asset names, in order, with every
// exactly named asset in it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "LevelsFile.h"

using namespace vorn::vornpack;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Kept in byte order, where the capital V sorts before the small letters, because the binary
  // searches below run on it. A name added out of place would make them miss.
  static const std::vector<std::string> names = {
      "VornMobileClasses.swf", "lib/graphics/gui/swf/blocks.swf", "lib/graphics/icons/a.png",
      "lib/sounds/guisfx.swf", "locale.js",                       "t1_tutorial_intro.swf"};
  std::string expanded;
  const std::string_view text = vorn::fuzz::expandInput(data, size, expanded, vorn::fuzz::kSmallFileExpanded);
  LevelsSelection selection;
  try {
    selection = parseLevelsFile(text);
  } catch (const LevelsFileError&) {
    return 0;
  }
  std::map<int, std::vector<std::string>> selected;
  try {
    // Text that parses can still be refused here. An exception of another type escapes and counts
    // as a crash.
    selected = selectLevels(selection, names);
  } catch (const LevelsFileError&) {
    return 0;
  }
  // Three levels come back even when the text has entries for fewer; a level without entries must
  // then have an empty list.
  if (selected.size() != 3) std::abort();
  for (const auto& [level, list] : selected) {
    if (!std::is_sorted(list.begin(), list.end())) std::abort();
    // Equal neighbours are enough to find duplicates, since the list was just checked to be
    // sorted.
    if (std::adjacent_find(list.begin(), list.end()) != list.end()) std::abort();
    for (const auto& n : list)
      if (!std::binary_search(names.begin(), names.end(), n)) std::abort();
    auto it = selection.entries.find(level);
    if (it == selection.entries.end()) {
      if (!list.empty()) std::abort();
      continue;
    }
    // Entries that do not spell an asset name exactly are passed over; one such as "locale.js"
    // must be in the list.
    for (const auto& entry : it->second)
      if (std::binary_search(names.begin(), names.end(), entry) &&
          !std::binary_search(list.begin(), list.end(), entry))
        std::abort();
  }
  return 0;
}
