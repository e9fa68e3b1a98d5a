#pragma once
// The matching rule of the resource lists, and a compiled form of it that
// classifies a whole resource map quickly.
//
// The rule: a name matches a pattern when the pattern occurs somewhere in the
// name, a '.' of the pattern standing for any one character and every other
// character standing for itself; an empty pattern matches every name. A list
// matches when one of its patterns does. The lists are regular expressions
// whose only special character is the dot, so this is what a regular
// expression search over the name finds, except that the dot here also
// stands for a line break (logical names hold none).
//
// A character is one UTF-8 sequence: a lead byte with the continuation bytes
// it announces, when they follow. Any other byte (a stray continuation byte,
// 0xF8 to 0xFF, a lead whose sequence is cut short) is a character by itself.
// Matches begin where a character begins. For ASCII text all of this is the
// plain byte-wise search.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::resources {

class PatternMatcher {
 public:
  static constexpr std::size_t kMaxLists = 32;

  // List i sets bit i of match(). Repeated patterns, within a list or across
  // lists, are merged. Throws std::invalid_argument for more than kMaxLists.
  explicit PatternMatcher(std::span<const std::span<const std::string>> lists);

  // The lists that match the name, as a bit set. Const, so one matcher may
  // serve several threads.
  std::uint32_t match(std::string_view name) const;
  // match() of two names at once, which is faster than one after the other.
  void matchTwo(std::string_view a, std::string_view b, std::uint32_t& foundA, std::uint32_t& foundB) const;

  std::size_t listCount() const { return listCount_; }

  // The rule in its plain form, one pattern at a time. The compiled matcher
  // must agree with it on every name; it is also the cheap way to test a
  // single name against one list.
  static bool matches(std::string_view name, std::string_view pattern);
  static bool matchesAny(std::string_view name, std::span<const std::string> patterns);

  // Bytes of the character that starts at text[at] (at < text.size()).
  static std::size_t characterLength(std::string_view text, std::size_t at);

 private:
  // Most patterns begin with an ASCII character other than the dot. They
  // are found by one Aho-Corasick automaton over their text up to the first
  // dot, one table step per byte of the name; the rest of such a pattern
  // (from its first dot on) is checked where that text ends.
  struct Tail {
    std::uint32_t lists;
    std::uint32_t offset;  // in tailText_
    std::uint32_t length;
  };
  struct Output {
    std::uint32_t lists = 0;  // patterns complete when the state is reached
    std::uint32_t tailBegin = 0;
    std::uint32_t tailEnd = 0;
  };
  // Entry of next_: the offset of the target state's row times two, plus
  // one when the target has an Output. The offset, not the state number,
  // keeps a multiplication out of the step from byte to byte.
  std::vector<std::uint32_t> next_;
  std::array<std::uint8_t, 256> classOf_{};
  std::uint32_t classCount_ = 1;
  std::vector<Output> outputs_;  // by state
  std::vector<Tail> tails_;
  std::string tailText_;

  // The other patterns (a leading dot, a non-ASCII first byte) are rare; a
  // trie of them is walked from every character of the name. Entering a
  // node (by one literal byte, or by one character for a dot) first needs
  // its run of literal bytes, then ends the patterns in accept, then
  // branches.
  struct Node {
    std::uint32_t runOffset = 0;
    std::uint32_t runLength = 0;
    std::uint32_t accept = 0;  // lists of the patterns that end here
    std::uint32_t reach = 0;   // lists of every pattern at or below this node
    std::int32_t dot = -1;     // child entered by one character of any kind
    std::uint32_t edgeOffset = 0;
    std::uint32_t edgeCount = 0;
  };
  struct Frame {
    std::uint32_t node;
    std::size_t pos;
  };
  std::uint32_t atOutput(const unsigned char* s, std::size_t n, std::size_t end, std::uint32_t row,
                         std::uint32_t found) const;
  // Goes on from byte `from` in automaton row `row`, then walks the trie.
  std::uint32_t finish(std::string_view name, std::size_t from, std::uint32_t row, std::uint32_t found) const;
  void buildAutomaton(const std::vector<std::pair<std::string, std::uint32_t>>& patterns);
  void buildTrie(const std::vector<std::pair<std::string, std::uint32_t>>& patterns);
  std::uint32_t walkTrie(std::string_view name, std::uint32_t found) const;
  std::int32_t childOf(const Node& node, unsigned char c) const;

  std::vector<Node> nodes_;  // nodes_[0] is the root; empty without such patterns
  std::vector<unsigned char> edgeBytes_;    // per node, sorted
  std::vector<std::uint32_t> edgeTargets_;  // parallel to edgeBytes_
  std::string runs_;
  std::size_t maxDepth_ = 0;

  std::uint32_t always_ = 0;  // lists holding the empty pattern
  std::uint32_t goal_ = 0;    // lists that hold any pattern
  std::size_t listCount_ = 0;
};

}  // namespace vorn::resources
