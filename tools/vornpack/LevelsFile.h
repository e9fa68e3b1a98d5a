#pragma once
// The --levels file of vornpack: which assets each of the three level lists
// names. One JSON object with up to three members, "4", "19" and "99" (the
// lists rewriterMobile_4.js, rewriterMobile_19.js, rewriterMobile_99.js),
// each an array of texts. A text that is the logical name of an asset selects
// that asset; any other text is a pattern by the rule of the launcher's
// resource lists (it occurs somewhere in the name, '.' standing for any one
// character) and must select at least one asset, so a typo is an error
// rather than a silently smaller list. A list the file leaves out is empty.
//
// The launcher looks the low-quality art up in the level lists by its
// normal-quality path ("lib/graphics/gfx/low/world/a.arp" as
// "lib/graphics/gfx/world/a.arp"), so the lists are written in that spelling,
// and a levels file may name an asset in either.

#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::vornpack {

class LevelsFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The levels whose lists the server publishes, in file order.
inline constexpr int kLevelFiles[] = {4, 19, 99};

struct LevelsSelection {
  std::map<int, std::vector<std::string>> entries;  // level file -> texts as written
};

// Throws LevelsFileError naming the fault.
LevelsSelection parseLevelsFile(std::string_view text);

// names: the assets' logical names, sorted and without repeats. Returns, for
// each of the three levels, the selected names, sorted. Throws
// LevelsFileError for a pattern that selects nothing.
std::map<int, std::vector<std::string>> selectLevels(const LevelsSelection& selection, std::span<const std::string> names);

// The name a level list gives an asset: its normal-quality path.
std::string levelListName(std::string_view assetName);
// The names a level list holds for these assets, sorted, without repeats.
std::vector<std::string> levelListNames(const std::vector<std::string>& assetNames);

// Without a levels file every list names every asset.
std::map<int, std::vector<std::string>> allLevels(std::span<const std::string> names);

}  // namespace vorn::vornpack
