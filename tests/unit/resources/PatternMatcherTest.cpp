#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "resources/PatternMatcher.h"
#include "support/BuiltInTexts.h"
#include "resources/ResourceConfigAndroid.h"

using namespace vorn::resources;
using Strings = std::vector<std::string>;

namespace {

using vorn::test::builtInText;

std::vector<Strings> androidLists(const std::string& resourcePath) {
  ResourceConfigAndroid c({builtInText, "/low", resourcePath});
  return {c.serverDirs, c.appStorageDirs, c.appDirs, c.preloadDirs, c.downloadDirs, c.downloadDirs0, c.downloadDirsAll};
}

// Lists that reach the corners of the rule the Android lists do not: dots
// first, last and in a row, non-ASCII literals, a lone lead byte, an empty
// pattern, the same pattern in two lists.
std::vector<Strings> cornerLists() {
  return {
      {".", "a."},
      {".b", "..", "...x"},
      {"lib/.ounds", "lib/sounds/", "lib/sounds/."},
      {"\xD0\xB9", "\xD0\xB7.\xD0\xBA", "\xD0", "\x80"},
      {"", "never-there"},
      {"lib/graphics/gfx/low/creature/male", "lib/graphics/gfx/low/creature/male"},
      {"ab.ab", "aab", "abab.", "b.b.b"},
      {"lib/graphics/gfx/low/creature/male"},
      {},
      {"xabcdx", "sounds", "ab"},  // each inside a longer pattern below
      {"lib/sounds/", "abcd.x", "xxab"},
  };
}

PatternMatcher compile(const std::vector<Strings>& lists) {
  std::vector<std::span<const std::string>> spans(lists.begin(), lists.end());
  return PatternMatcher(spans);
}

// Names around the patterns: the patterns themselves, cut, spliced, with
// characters of every kind swapped in, and realistic paths.
class NameMaker {
 public:
  NameMaker(std::vector<Strings> lists, unsigned seed, bool asciiOnly) : rng_(seed), ascii_(asciiOnly) {
    for (auto& l : lists)
      for (auto& p : l) pool_.push_back(p);
    if (pool_.empty()) pool_.push_back("lib/");
  }

  std::string next() {
    std::string s = pick() < 2 ? realistic() : pool_[below(pool_.size())];
    const int edits = static_cast<int>(below(5));
    for (int i = 0; i < edits; ++i) edit(s);
    return s;
  }

 private:
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  std::size_t pick() { return below(10); }

  std::string atom() {
    static const char* asciiAtoms[] = {"a", "b", "x", "/", ".", "_", "-", "0", "s", "l", "i", "lib/", "low", "t", "o", "c", "V"};
    static const char* anyAtoms[] = {"\xD0\xB9", "\xD0\xB7", "\xD0\xBA", "\xF0\x9F\x98\x80", "\x80", "\xD0", "\xE2\x82",
                                     "\xFF", "\n", "\r"};
    if (ascii_ || pick() < 6) return asciiAtoms[below(std::size(asciiAtoms))];
    return anyAtoms[below(std::size(anyAtoms))];
  }

  std::string realistic() {
    static const char* dirs[] = {"lib/graphics/gfx/low/characters/", "lib/graphics/gfx/characters/",
                                 "lib/graphics/gfx/low/creature/", "lib/graphics/gfx/creature/",
                                 "lib/graphics/gfx/backgrounds/75/", "lib/graphics/gfx/backgrounds/100/",
                                 "lib/graphics/icons/", "lib/graphics/icons/clan_icons/", "lib/graphics/gui/swf/",
                                 "lib/graphics/gui/new_gui_swf/", "lib/sounds/", "lib/graphics/icons/avatars/male/", ""};
    static const char* files[] = {"male_gray_machinegun.arp", "selectors.arp", "m_01_ass.arp", "charsheet.swf",
                                  "blocks2.swf", "locale.js", "opensans.swf", "VornMobileClasses.swf",
                                  "t1_tutorial_step3.swf", "tutorial_grenade.png", "level_up.mp3", "mcamp2.png",
                                  "connection-config.xml", "tree_12.png"};
    return std::string(dirs[below(std::size(dirs))]) + files[below(std::size(files))];
  }

  void edit(std::string& s) {
    switch (below(7)) {
      case 0:
        if (!s.empty()) s.resize(below(s.size() + 1));
        break;
      case 1:
        if (!s.empty()) s.replace(below(s.size()), 1, atom());
        break;
      case 2:
        s.insert(below(s.size() + 1), atom());
        break;
      case 3:
        if (!s.empty()) s.erase(below(s.size()), 1);
        break;
      case 4:
        s = pool_[below(pool_.size())].substr(0, below(20)) + s;
        break;
      case 5: {
        const auto& p = pool_[below(pool_.size())];
        s += p.substr(std::min(p.size(), below(8)));
        break;
      }
      default:
        if (!s.empty()) {
          const auto at = below(s.size());
          s.insert(at, s.substr(at, below(6)));
        }
    }
  }

  std::vector<std::string> pool_;
  std::mt19937 rng_;
  bool ascii_;
};

}  // namespace

TEST(PatternMatcher, FollowsTheRule) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  const Case cases[] = {
      {"locale.js", "locale.js", true},
      {"localeXjs", "locale.js", true},           // the dot is any character
      {"locale/js", "locale.js", true},
      {"locale\xD0\xB9js", "locale.js", true},    // one two-byte character
      {"locale\xF0\x9F\x98\x80js", "locale.js", true},
      {"localejs", "locale.js", false},           // ... but exactly one
      {"locale..js", "locale.js", false},
      {"xx/locale.json", "locale.js", true},      // anywhere in the name
      {"LOCALE.JS", "locale.js", false},          // case counts
      {"t1_tutorial_2.swf", "t1_tutorial", true},
      {"lib/graphics/icons", "lib/graphics/icons/", false},
      {"lib/lib/graphics", "lib/graphics", true}, // a false start does not hide a later match
      {"aab", "ab", true},
      {"abababx", "ababx", true},
      {"", "", true},                             // the empty pattern matches everything
      {"abc", "", true},
      {"", ".", false},
      {"", "a", false},
      {"a", ".", true},
      {"\xD0\xB9", ".", true},
      {"\xD0\xB9", "..", false},                  // two bytes, one character
      {"a\xD0\xB9", "..", true},
      {"\xD0x", "..", true},                      // a lead cut short is a character of its own
      {"\xD0", ".", true},
      {"\x80\x80", "..", true},                   // so is each stray continuation byte
      {"\xF0\x9F\x98\x80X", "..X", false},        // no match starts inside a character
      {"a\nb", "a.b", true},                      // a line break is a character too
      {"abc", "c*", false},                       // no other character is special
      {"c*", "c*", true},
      {"a+b", "a+b", true},
      {"lib/\xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA.mp3", "\xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA", true},
      {"lib/\xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA.mp3", "\xD0\xB7\xD0\xB2.\xD0\xBA", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(PatternMatcher::matches(c.name, c.pattern), c.match);
    const Strings list{c.pattern};
    const std::array<std::span<const std::string>, 1> lists{std::span<const std::string>(list)};
    EXPECT_EQ(PatternMatcher(lists).match(c.name), c.match ? 1u : 0u);
  }
}

TEST(PatternMatcher, EachListHasItsBit) {
  const std::vector<Strings> lists{{"lib/sounds"}, {}, {"sounds/", "gui"}, {"lib/sounds"}};
  const auto m = compile(lists);
  EXPECT_EQ(m.listCount(), 4u);
  EXPECT_EQ(m.match("lib/sounds/a.mp3"), 0b1101u);
  EXPECT_EQ(m.match("lib/graphics/gui/x"), 0b0100u);
  EXPECT_EQ(m.match("nothing"), 0u);
  EXPECT_EQ(m.match(""), 0u);
  EXPECT_EQ(compile({{""}, {"x"}}).match(""), 1u);
  // A pattern inside a longer one is found while the longer one is being
  // followed, whether or not the longer one completes.
  const auto nested = compile({{"lib/sounds/x"}, {"sounds"}, {"b/s"}});
  EXPECT_EQ(nested.match("lib/sounds/x"), 0b111u);
  EXPECT_EQ(nested.match("lib/sounds/y"), 0b110u);
  EXPECT_THROW(compile(std::vector<Strings>(33, Strings{"a"})), std::invalid_argument);
}

// The compiled matcher against the plain rule, over names made around the
// patterns of the Android lists (both background sets) and of lists that
// reach the rule's corners.
TEST(PatternMatcher, CompiledFormAgreesWithThePlainRule) {
  const std::vector<std::vector<Strings>> listSets{androidLists("/75"), androidLists("/100"), cornerLists()};
  unsigned seed = 1;
  for (const auto& lists : listSets) {
    const auto compiled = compile(lists);
    std::vector<int> hits(lists.size()), misses(lists.size());
    for (bool ascii : {true, false}) {
      NameMaker names(lists, seed++, ascii);
      std::string previous;
      std::uint32_t previousWant = 0;
      for (std::size_t l = 0; l < lists.size(); ++l)
        if (PatternMatcher::matchesAny(previous, lists[l])) previousWant |= 1u << l;
      for (int i = 0; i < 6000; ++i) {
        const std::string name = names.next();
        std::uint32_t want = 0;
        for (std::size_t l = 0; l < lists.size(); ++l)
          if (PatternMatcher::matchesAny(name, lists[l])) want |= 1u << l;
        ASSERT_EQ(compiled.match(name), want) << "name: " << name;
        // Two names side by side, the longer one first or second.
        std::uint32_t a = 0, b = 0;
        compiled.matchTwo(previous, name, a, b);
        ASSERT_EQ(a, previousWant) << "names: " << previous << " | " << name;
        ASSERT_EQ(b, want) << "names: " << previous << " | " << name;
        previous = name;
        previousWant = want;
        for (std::size_t l = 0; l < lists.size(); ++l) ++((want >> l & 1) ? hits : misses)[l];
      }
    }
    // Names on both sides of every list that can match at all, or the
    // comparison proves little.
    for (std::size_t l = 0; l < lists.size(); ++l) {
      if (lists[l].empty()) continue;
      EXPECT_GT(hits[l], 100) << "list " << l;
      if (!lists[l][0].empty()) {
        EXPECT_GT(misses[l], 100) << "list " << l;
      }
    }
  }
}

// For ASCII names without line breaks the rule is the regular-expression
// search it stands for.
TEST(PatternMatcher, AgreesWithARegularExpressionSearchOnPlainNames) {
  const auto lists = androidLists("/75");
  Strings patterns;
  for (const auto& l : lists) patterns.insert(patterns.end(), l.begin(), l.end());
  std::vector<std::regex> regexes;
  for (const auto& p : patterns) regexes.emplace_back(p);
  NameMaker names(lists, 99, true);
  int matched = 0;
  for (int i = 0; i < 400; ++i) {
    std::string name = names.next();
    std::erase_if(name, [](char c) { return c == '\n' || c == '\r'; });
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      const bool rule = PatternMatcher::matches(name, patterns[p]);
      ASSERT_EQ(rule, std::regex_search(name, regexes[p])) << name << " ~ " << patterns[p];
      matched += rule;
    }
  }
  // The names must reach the patterns for the comparison to mean anything.
  EXPECT_GT(matched, 400);
}
