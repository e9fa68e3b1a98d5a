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

  // The lists that match the name, as a bit set. Const and allocation-free,
  // so one matcher may serve several threads.
  std::uint32_t match(std::string_view name) const;

  std::size_t listCount() const { return listCount_; }

  // The rule in its plain form, one pattern at a time. The compiled matcher
  // must agree with it on every name; it is also the cheap way to test a
  // single name against one list.
  static bool matches(std::string_view name, std::string_view pattern);
  static bool matchesAny(std::string_view name, std::span<const std::string> patterns);

  // Bytes of the character that starts at text[at] (at < text.size()).
  static std::size_t characterLength(std::string_view text, std::size_t at);

 private:
  // A node of a trie of the patterns whose literal runs are merged: entering
  // a node (by one literal byte or by one character for a dot) first needs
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

  void walkFrom(std::string_view name, std::size_t at, std::uint32_t& found) const;

  std::vector<Node> nodes_;                // nodes_[0] is the root
  std::vector<unsigned char> edgeBytes_;   // per node, sorted
  std::vector<std::uint32_t> edgeTargets_; // parallel to edgeBytes_
  std::string runs_;                       // literal runs of all nodes
  std::array<std::int32_t, 256> rootChild_{};  // root's literal children by byte
  std::size_t listCount_ = 0;
  std::size_t maxDepth_ = 0;
};

}  // namespace vorn::resources
