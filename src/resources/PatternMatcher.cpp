#include "resources/PatternMatcher.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace vorn::resources {

namespace {

inline std::size_t charLen(const unsigned char* s, std::size_t at, std::size_t n) {
  const unsigned b = s[at];
  if (b < 0xC0) return 1;
  const std::size_t want = b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
  std::size_t len = 1;
  while (len < want && at + len < n && (s[at + len] & 0xC0) == 0x80) ++len;
  return len;
}

// The trie before its literal chains are merged.
struct BuildNode {
  std::map<unsigned char, std::uint32_t> literal;
  std::int32_t dot = -1;
  std::uint32_t accept = 0;
};

}  // namespace

std::size_t PatternMatcher::characterLength(std::string_view text, std::size_t at) {
  return charLen(reinterpret_cast<const unsigned char*>(text.data()), at, text.size());
}

bool PatternMatcher::matches(std::string_view name, std::string_view pattern) {
  const std::size_t n = name.size();
  for (std::size_t start = 0;; start += characterLength(name, start)) {
    std::size_t pos = start;
    bool ok = true;
    for (char c : pattern) {
      if (pos >= n) {
        ok = false;
        break;
      }
      if (c == '.') {
        pos += characterLength(name, pos);
      } else if (name[pos] == c) {
        ++pos;
      } else {
        ok = false;
        break;
      }
    }
    if (ok) return true;
    if (start >= n) return false;
  }
}

bool PatternMatcher::matchesAny(std::string_view name, std::span<const std::string> patterns) {
  for (const auto& p : patterns)
    if (matches(name, p)) return true;
  return false;
}

PatternMatcher::PatternMatcher(std::span<const std::span<const std::string>> lists) : listCount_(lists.size()) {
  if (lists.size() > kMaxLists) throw std::invalid_argument("PatternMatcher takes at most 32 lists");

  std::vector<BuildNode> trie(1);
  std::size_t longest = 0;
  for (std::size_t li = 0; li < lists.size(); ++li) {
    for (const auto& pattern : lists[li]) {
      longest = std::max(longest, pattern.size());
      std::uint32_t at = 0;
      for (char ch : pattern) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '.') {
          if (trie[at].dot < 0) {
            trie[at].dot = static_cast<std::int32_t>(trie.size());
            trie.emplace_back();
          }
          at = static_cast<std::uint32_t>(trie[at].dot);
        } else {
          auto it = trie[at].literal.find(c);
          if (it == trie[at].literal.end()) {
            const auto next = static_cast<std::uint32_t>(trie.size());
            trie[at].literal.emplace(c, next);
            trie.emplace_back();
            at = next;
          } else {
            at = it->second;
          }
        }
      }
      trie[at].accept |= 1u << li;
    }
  }
  maxDepth_ = longest + 2;

  // Merge chains of single literal children into runs compared at once; the
  // long shared folder prefixes ("lib/graphics/...") become one memcmp.
  // Built breadth-first from an explicit queue: patterns come from outside
  // (string tables) and may be long.
  struct Pending {
    std::uint32_t buildNode;
    std::uint32_t finalNode;
  };
  nodes_.emplace_back();
  std::vector<Pending> queue{{0, 0}};
  for (std::size_t qi = 0; qi < queue.size(); ++qi) {
    auto [b, f] = queue[qi];
    if (f != 0) {
      // Follow the chain below the entering byte as far as nothing branches.
      nodes_[f].runOffset = static_cast<std::uint32_t>(runs_.size());
      while (trie[b].accept == 0 && trie[b].dot < 0 && trie[b].literal.size() == 1) {
        runs_.push_back(static_cast<char>(trie[b].literal.begin()->first));
        b = trie[b].literal.begin()->second;
      }
      nodes_[f].runLength = static_cast<std::uint32_t>(runs_.size() - nodes_[f].runOffset);
    }
    nodes_[f].accept = trie[b].accept;
    nodes_[f].edgeOffset = static_cast<std::uint32_t>(edgeBytes_.size());
    nodes_[f].edgeCount = static_cast<std::uint32_t>(trie[b].literal.size());
    for (const auto& [c, child] : trie[b].literal) {
      const auto target = static_cast<std::uint32_t>(nodes_.size());
      nodes_.emplace_back();
      edgeBytes_.push_back(c);
      edgeTargets_.push_back(target);
      queue.push_back({child, target});
    }
    if (trie[b].dot >= 0) {
      const auto target = static_cast<std::uint32_t>(nodes_.size());
      nodes_.emplace_back();
      nodes_[f].dot = static_cast<std::int32_t>(target);
      queue.push_back({static_cast<std::uint32_t>(trie[b].dot), target});
    }
  }
  // Children always come after their parent, so one backward pass gives
  // every node the lists found at or below it.
  for (std::size_t i = nodes_.size(); i-- > 0;) {
    Node& nd = nodes_[i];
    nd.reach |= nd.accept;
    for (std::uint32_t e = 0; e < nd.edgeCount; ++e) nd.reach |= nodes_[edgeTargets_[nd.edgeOffset + e]].reach;
    if (nd.dot >= 0) nd.reach |= nodes_[static_cast<std::size_t>(nd.dot)].reach;
  }
  rootChild_.fill(-1);
  for (std::uint32_t e = 0; e < nodes_[0].edgeCount; ++e)
    rootChild_[edgeBytes_[nodes_[0].edgeOffset + e]] = static_cast<std::int32_t>(edgeTargets_[nodes_[0].edgeOffset + e]);
}

std::uint32_t PatternMatcher::match(std::string_view name) const {
  const Node& root = nodes_[0];
  std::uint32_t found = root.accept;  // an empty pattern matches everything
  const std::uint32_t goal = root.reach;
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  const std::size_t n = name.size();
  const bool anyStart = root.dot >= 0;
  for (std::size_t at = 0; at < n && (found & goal) != goal;) {
    const unsigned b = s[at];
    if (anyStart || rootChild_[b] >= 0) walkFrom(name, at, found);
    at += b < 0x80 ? 1 : charLen(s, at, n);
  }
  return found;
}

void PatternMatcher::walkFrom(std::string_view name, std::size_t at, std::uint32_t& found) const {
  struct Frame {
    std::uint32_t node;
    std::size_t pos;
  };
  // Each step takes one frame and adds at most two (a literal child and the
  // dot child), so the stack never holds more than the trie is deep.
  Frame local[128];
  std::vector<Frame> heap;
  Frame* stack = local;
  if (maxDepth_ > std::size(local)) {
    heap.resize(maxDepth_);
    stack = heap.data();
  }
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  const std::size_t n = name.size();
  std::size_t top = 0;

  const Node& root = nodes_[0];
  if (const auto child = rootChild_[s[at]]; child >= 0) stack[top++] = {static_cast<std::uint32_t>(child), at + 1};
  if (root.dot >= 0) stack[top++] = {static_cast<std::uint32_t>(root.dot), at + charLen(s, at, n)};

  while (top > 0) {
    const Frame fr = stack[--top];
    const Node& nd = nodes_[fr.node];
    if ((nd.reach & ~found) == 0) continue;
    std::size_t pos = fr.pos;
    if (nd.runLength != 0) {
      if (n - pos < nd.runLength || std::memcmp(s + pos, runs_.data() + nd.runOffset, nd.runLength) != 0) continue;
      pos += nd.runLength;
    }
    found |= nd.accept;
    if (pos >= n || (nd.reach & ~found) == 0) continue;
    const unsigned char c = s[pos];
    const unsigned char* bytes = edgeBytes_.data() + nd.edgeOffset;
    for (std::uint32_t e = 0; e < nd.edgeCount; ++e) {
      if (bytes[e] == c) {
        stack[top++] = {edgeTargets_[nd.edgeOffset + e], pos + 1};
        break;
      }
      if (bytes[e] > c) break;
    }
    if (nd.dot >= 0) stack[top++] = {static_cast<std::uint32_t>(nd.dot), pos + charLen(s, pos, n)};
  }
}

}  // namespace vorn::resources
