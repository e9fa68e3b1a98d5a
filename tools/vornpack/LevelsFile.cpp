/*
 * Turns the text of a levels file into the asset names of each level list, in two steps. Parsing
 * checks the shape of the JSON and keeps the texts as written; selecting then holds them against
 * the asset names, which must be sorted because exact names are found by binary search. The
 * selection keeps the assets' own spelling, and a separate conversion gives the normal-quality
 * spelling that the lists are written in. Faults in the file are thrown as LevelsFileError, with a
 * message that names the place or quotes the text.
 */
#include "LevelsFile.h"

#include <algorithm>

#include "platform/values/Json.h"
#include "resources/PatternMatcher.h"
#include "resources/update/TarUpdatePlan.h"

namespace vorn::vornpack {

namespace {

// Error texts quote what the file said; a huge or binary entry must not turn
// the message into a wall of bytes.
std::string shownText(std::string_view text) {
  // Counts bytes of the input, not of the result: a control byte grows to four characters.
  constexpr std::size_t kMax = 60;
  std::string out = "\"";
  for (char c : text.substr(0, kMax)) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the test for control
    // characters and give a bad index into the digits. As unsigned, 0x1B becomes \x1b: 0x1B >> 4
    // is 1 and 0x1B & 15 is 11, the digit b.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  if (text.size() > kMax) out += "...";
  return out + "\"";
}

// Compares the text rather than converting it to a number, so "04" or "4 " is refused instead of
// being read as 4.
int levelOfKey(const std::string& key) {
  for (int level : kLevelFiles)
    if (key == std::to_string(level)) return level;
  throw LevelsFileError("unknown level list " + shownText(key) + " (the lists are \"4\", \"19\" and \"99\")");
}

}  // namespace

LevelsSelection parseLevelsFile(std::string_view text) {
  platform::Json doc;
  try {
    doc = platform::parseJson(text);
  } catch (const platform::JsonError& e) {
    throw LevelsFileError(std::string("the levels file is ") + e.what());
  }
  if (!doc.is_object()) throw LevelsFileError("the levels file must hold one JSON object");
  LevelsSelection selection;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const int level = levelOfKey(it.key());
    const auto& list = it.value();
    const std::string where = "level list \"" + std::to_string(level) + "\"";
    if (!list.is_array()) throw LevelsFileError(where + " must be an array of names and patterns");
    // Creates the level's entry before the loop, so an empty array is kept as a list without
    // texts.
    auto& entries = selection.entries[level];
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto& item = list[i];
      if (!item.is_string())
        throw LevelsFileError(where + ", entry " + std::to_string(i + 1) + ": not a text");
      const auto& s = item.get_ref<const std::string&>();
      // An empty pattern matches every name; nobody writes that on purpose.
      if (s.empty()) throw LevelsFileError(where + ", entry " + std::to_string(i + 1) + ": empty text");
      entries.push_back(s);
    }
  }
  return selection;
}

std::map<int, std::vector<std::string>> selectLevels(const LevelsSelection& selection, std::span<const std::string> names) {
  std::map<int, std::vector<std::string>> out;
  // Indexing creates the three lists, so a level that the file leaves out is still there, empty.
  for (int level : kLevelFiles) out[level];
  // Level lists name low-quality art by its normal-quality path; a levels
  // file may use either spelling.
  std::vector<std::string> listed;
  listed.reserve(names.size());
  for (const auto& n : names) listed.push_back(levelListName(n));
  for (const auto& [level, entries] : selection.entries) {
    // One flag per asset instead of a list of hits: an asset chosen by several entries appears
    // once, and the result keeps the sorted order of names.
    std::vector<bool> chosen(names.size(), false);
    for (const auto& entry : entries) {
      // A full name selects that asset alone. Without the continue it would also be tried as a
      // pattern, and "lib/a.swf" would bring in "lib/a.swf.sig".
      auto exact = std::lower_bound(names.begin(), names.end(), entry);
      if (exact != names.end() && *exact == entry) {
        chosen[static_cast<std::size_t>(exact - names.begin())] = true;
        continue;
      }
      bool any = false;
      // listed[i] and names[i] are the same asset in its two spellings, so an entry written either
      // way, in full or as a pattern, finds it.
      for (std::size_t i = 0; i < names.size(); ++i)
        if (listed[i] == entry || resources::PatternMatcher::matches(names[i], entry) ||
            resources::PatternMatcher::matches(listed[i], entry))
          chosen[i] = any = true;
      if (!any)
        throw LevelsFileError("level list \"" + std::to_string(level) + "\": " + shownText(entry) +
                              " names no asset and matches none");
    }
    auto& selected = out[level];
    for (std::size_t i = 0; i < names.size(); ++i)
      if (chosen[i]) selected.push_back(names[i]);
  }
  return out;
}

std::string levelListName(std::string_view assetName) { return resources::TarUpdatePlan::levelListName(assetName, true); }

std::vector<std::string> levelListNames(const std::vector<std::string>& assetNames) {
  std::vector<std::string> out;
  out.reserve(assetNames.size());
  for (const auto& n : assetNames) out.push_back(levelListName(n));
  // Low- and normal-quality art of one picture get the same list name. unique removes just
  // neighbours, so the sort has to come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::map<int, std::vector<std::string>> allLevels(std::span<const std::string> names) {
  std::map<int, std::vector<std::string>> out;
  for (int level : kLevelFiles) out[level].assign(names.begin(), names.end());
  return out;
}

}  // namespace vorn::vornpack
